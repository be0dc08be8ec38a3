// The forwarder's rules without a collector: messages, RELP frames, the
// checkpoint file, the settings file and the capture files read as a queue.
#include "common/core/Clock.h"
#include "syslog/core/CaptureQueue.h"
#include "syslog/core/RelpFrames.h"
#include "syslog/core/SyslogCheckpoint.h"
#include "syslog/core/SyslogForwarder.h"
#include "syslog/core/SyslogMessage.h"
#include "syslog/core/SyslogSettings.h"

#include "TestFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace
{

// Facility and enterprise keep their defaults, and the expected strings rest on them: facility 16
// gives local0, and 32473 is the number after "vexa@". A test that needs other values changes its
// own copy.
SyslogOrigin origin()
{
    SyslogOrigin o;
    o.hostname = "PBX-NORTH";
    return o;
}

TEST(SyslogMessageTest, LineAndAlarmCarryPriorityIdentityAndDecodedText)
{
    // "Линия 5" in code page 1251, with signs that structured data escapes.
    const QByteArray text = "\xCB\xE8\xED\xE8\xFF 5 \"a]\\b\"";
    const qint64 ms =
        QDateTime(QDate(2027, 1, 2), QTime(22, 38, 45, 123), QTimeZone::utc()).toMSecsSinceEpoch();
    const SyslogLine line{text, QDate(2027, 1, 2), 17, ms};
    const QByteArray utf8 = QString::fromUtf8("Линия 5 \"a]\\b\"").toUtf8();

    // The text after the byte order mark is expected unescaped, quotes and brackets included.
    // Escaping belongs to values inside the structured data, where a bare "]" would end the
    // element early.
    const QByteArray m = SyslogLineMessage(origin(), line);
    EXPECT_TRUE(m.startsWith("<134>1 ")) << m.constData(); // local0.info
    EXPECT_TRUE(m.contains(" PBX-NORTH vexapbx - LINE [vexa@32473 exchange=\"PBX-NORTH\" "
                           "day=\"2027-01-02\" line=\"17\"] \xEF\xBB\xBF" +
                           utf8))
        << m.constData();

    // The priority is facility times 8 plus the syslog severity. With facility 16, Critical is 16
    // * 8 + 2 = 130, and each milder alarm adds one, down to Warning at 133.
    struct Case {
        AlarmSeverity severity;
        int pri;
    } cases[] = {{AlarmSeverity::Critical, 130},
                 {AlarmSeverity::Major, 131},
                 {AlarmSeverity::Minor, 132},
                 {AlarmSeverity::Warning, 133}};
    for (const Case &c : cases) {
        AlarmRule rule;
        // The rule text ends in "]" on purpose: it goes out as a structured data value, so the
        // message must carry it as "\]", and converted from code page 1251 to UTF-8 as well.
        rule.text = "\xCB\xE8\xED\xE8\xFF]";
        rule.severity = c.severity;
        const QByteArray a = SyslogAlarmMessage(origin(), line, rule);
        EXPECT_TRUE(a.startsWith("<" + QByteArray::number(c.pri) + ">1 ")) << a.constData();
        EXPECT_TRUE(a.contains(" ALARM [vexa@32473 exchange=\"PBX-NORTH\" day=\"2027-01-02\" "
                               "line=\"17\" rule=\"" +
                               QString::fromUtf8("Линия\\]").toUtf8() + "\" severity=\"" +
                               AlarmSeverityName(c.severity).toLatin1() + "\"] "))
            << a.constData();
    }
    // Both settings that origin() leaves alone are changed here. Facility 3 with severity info
    // gives 3 * 8 + 6 = 30, and the enterprise number replaces the default one after "vexa@".
    SyslogOrigin site = origin();
    site.facility = 3;
    site.enterprise = "12345";
    EXPECT_TRUE(SyslogLineMessage(site, line).startsWith("<30>1 "));
    EXPECT_TRUE(SyslogLineMessage(site, line).contains("[vexa@12345 "));
}

TEST(SyslogMessageTest, TimestampIsTheArrivalTimeWithItsOffsetOrNil)
{
    // The time zone belongs to the whole process, so it is put back at the end or later tests
    // would run in St. John's time. qgetenv gives an empty array for an unset variable, which is
    // why empty is restored by unsetting.
    const QByteArray saved = qgetenv("TZ");
    qputenv("TZ", "UTC");
    const qint64 ms =
        QDateTime(QDate(2027, 1, 2), QTime(22, 38, 45, 7), QTimeZone::utc()).toMSecsSinceEpoch();
    EXPECT_EQ(SyslogTimestamp(ms), "2027-01-02T22:38:45.007Z");
    qputenv("TZ", "Asia/Kolkata");
    // The same instant is written in local time: 22:38 UTC plus 5:30 is 04:08 on the next day, so
    // the date has to move along with the hour. Both zones have half-hour offsets, which would
    // show up a sign or minute error.
    EXPECT_EQ(SyslogTimestamp(ms), "2027-01-03T04:08:45.007+05:30");
    qputenv("TZ", "America/St_Johns");
    EXPECT_EQ(SyslogTimestamp(ms), "2027-01-02T19:08:45.007-03:30");
    // A negative time means the arrival is not known, and the field then holds the nil value "-"
    // instead of a date before 1970.
    EXPECT_EQ(SyslogTimestamp(-1), "-");
    if (saved.isEmpty())
        qunsetenv("TZ");
    else
        qputenv("TZ", saved);
}

TEST(SyslogMessageTest, ALongLineIsCutAtACharacterBoundary)
{
    // Each "Я" is two bytes of UTF-8; an odd limit must not split one.
    const QByteArray text(SyslogMaxTextBytes, '\xDF');
    // The input is exactly the limit in code page 1251 but twice that in UTF-8, so the cut has to
    // be made after the conversion. At most one byte may be given up to stay on a character
    // boundary.
    const QByteArray utf8 = SyslogText(text);
    EXPECT_LE(utf8.size(), SyslogMaxTextBytes);
    EXPECT_GE(utf8.size(), SyslogMaxTextBytes - 1);
    // A split character would decode to a replacement character and encode back to different
    // bytes, so an unchanged round trip proves that the cut is clean.
    EXPECT_EQ(QString::fromUtf8(utf8).toUtf8(), utf8);
    // The count covers the message alone, not the number itself or the space after it: 6 bytes for
    // "<134>1", 10 for the five nil fields and 2 for " x" make 18.
    EXPECT_EQ(SyslogOctetFrame("<134>1 - - - - - x"), "18 <134>1 - - - - - x");
}

TEST(RelpFramesTest, FramesReadWholeAndSplitAtEveryByte)
{
    const QByteArray offers = "200 OK\nrelp_version=0\nrelp_software=librelp,1.11.0,"
                              "http://librelp.adiscon.com\ncommands=syslog";
    // The stream mixes the forms the reader must accept: data with line feeds inside it, which
    // only the length can delimit, a frame with number 0, and empty data both with and without a
    // space before the line end.
    const QByteArray stream = "1 rsp " + QByteArray::number(offers.size()) + ' ' + offers +
                              "\n2 rsp 6 200 OK\n"
                              "0 serverclose 0\n"
                              "999999999 rsp 0 \n";
    const QList<RelpFrame> expected = {
        {1, "rsp", offers}, {2, "rsp", "200 OK"}, {0, "serverclose", ""}, {999999999, "rsp", ""}};
    // The cut runs from 0 to the full size, so an empty first or second piece is covered too. The
    // reader has to keep a half-read frame between calls, and got collects the frames of both.
    for (qsizetype cut = 0; cut <= stream.size(); ++cut) {
        RelpReader r;
        QList<RelpFrame> got;
        ASSERT_TRUE(r.feed(stream.constData(), cut, got)) << r.error().constData();
        ASSERT_TRUE(r.feed(stream.constData() + cut, stream.size() - cut, got));
        ASSERT_EQ(got, expected) << "cut at " << cut;
    }
    RelpResponse rsp;
    ASSERT_TRUE(ParseRelpResponse(expected[0].data, &rsp));
    EXPECT_EQ(rsp.code, 200);
    EXPECT_EQ(rsp.text, "OK");
    EXPECT_TRUE(RelpOffersSyslog(rsp.rest));
    // The command name must match as a whole; a longer name that merely begins with "syslog" is no
    // offer.
    EXPECT_FALSE(RelpOffersSyslog("relp_version=0\ncommands=syslogx"));
    ASSERT_TRUE(ParseRelpResponse("500 queue full", &rsp));
    EXPECT_EQ(rsp.code, 500);
    EXPECT_FALSE(ParseRelpResponse("20x OK", &rsp));
    EXPECT_EQ(RelpEncode(7, "syslog", "abc"), "7 syslog 3 abc\n");
    EXPECT_EQ(RelpEncode(8, "close", ""), "8 close 0\n");
    // Numbers have at most nine digits, so after 999999999 the count starts again at 1. It passes
    // over 0, the number that serverclose carries above.
    EXPECT_EQ(RelpNextTxnr(999999999), 1u);
}

TEST(RelpFramesTest, DamagedFramesStopTheReader)
{
    // Each entry breaks one rule of the frame. In the fourth, a length of 3 takes "200", and the
    // next byte is a space where the line end should be. The 2000000 entry must fail on its length
    // alone, since no data follows.
    const char *bad[] = {
        "x rsp 6 200 OK\n",     // letter for a number
        "1234567890 rsp 0\n",   // ten digits
        "1 r2p 0\n",            // digit in the command
        "1 rsp 3 200 OK\n",     // data longer than its length: no trailer
        "1 rsp 2000000 ",       // longer than the reader takes
        "1  rsp 0\n",           // two spaces
        "1 rsp 3x",             // letter in the length
        "1 rsp 2 OKX2 rsp 0\n", // no line end after the data, a good frame after it
    };
    for (const char *b : bad) {
        RelpReader r;
        QList<RelpFrame> got;
        EXPECT_FALSE(r.feed(b, qsizetype(strlen(b)), got)) << b;
        EXPECT_TRUE(r.failed()) << b;
        // An error is final for the reader: once the framing is lost there is no telling where the
        // next frame begins, so even a well-formed frame is refused afterwards.
        EXPECT_FALSE(r.feed("1 rsp 0\n", 8, got)) << "reads on after an error: " << b;
    }
}

TEST(SyslogCheckpointTest, TheNewerGoodSlotWinsAndATornStoreLosesOnlyItself)
{
    QTemporaryDir dir;
    // The syslog directory does not exist yet, so opening the checkpoint has to create it. A
    // missing file is no error; it is reported through found.
    const QString path = dir.filePath("syslog/Syslog.chk");
    SyslogCheckpoint a{{QDate(2027, 1, 1), 1000, 20}, {QDate(2027, 1, 2), 50, 1}};
    SyslogCheckpoint b{{QDate(2027, 1, 2), 50, 1}, {QDate(2027, 1, 2), 900, 12}};
    {
        CheckpointFile f;
        SyslogCheckpoint c;
        // found starts out as the opposite of the expected answer, here and at the reopening
        // below, so a call that leaves it untouched fails the test.
        bool found = true;
        ASSERT_EQ(f.open(path, &c, &found), "");
        EXPECT_FALSE(found);
        ASSERT_EQ(f.store(a), "");
        ASSERT_EQ(f.store(b), "");
    }
    SyslogCheckpoint c;
    QByteArray bytes = ReadFile(path);
    ASSERT_EQ(bytes.size(), 2 * CheckpointSlotBytes);
    ASSERT_TRUE(DecodeCheckpointFile(bytes, &c));
    EXPECT_EQ(c, b);
    // The newer store (sequence 2, slot 0) torn: the one before it holds.
    QByteArray torn = bytes;
    // The byte is replaced by one that surely differs from it, whatever the slot holds there, so
    // the damage is real on every run.
    torn[10] = torn[10] == '9' ? '8' : '9';
    ASSERT_TRUE(DecodeCheckpointFile(torn, &c));
    EXPECT_EQ(c, a);
    // The first slot is still torn at this point, and only 40 bytes of the second remain. With no
    // good slot left, decoding must fail instead of giving back half a position.
    torn.truncate(CheckpointSlotBytes + 40); // and the older cut short
    EXPECT_FALSE(DecodeCheckpointFile(torn, &c));
    // A reopened file goes on from the newer sequence number.
    {
        CheckpointFile f;
        bool found = false;
        ASSERT_EQ(f.open(path, &c, &found), "");
        EXPECT_TRUE(found);
        EXPECT_EQ(c, b);
        // This store must get a number above the 2 already in the file. Had the count started
        // again at 1, the decoder would still prefer b and the new checkpoint would be lost.
        ASSERT_EQ(f.store(a), "");
    }
    ASSERT_TRUE(DecodeCheckpointFile(ReadFile(path), &c));
    EXPECT_EQ(c, a);
}

// A hand-edited file: blanks around a value are not part of it, a name of
// the exchange with spaces becomes a valid host name, and what is left out
// is named by line and key.
TEST(SyslogSettingsTest, HandEditedLinesAreTrimmedAndTheOnesLeftOutAreNamed)
{
    // The two blanks inside the exchange name become a single hyphen, while the one at its end is
    // dropped. The port line also ends in a blank, yet it must be accepted and not turn up in the
    // warning.
    const QByteArray f = "enabled=1 \r\nhost= logs.example.org\r\nport=42515 \r\n"
                         "exchange=PBX  NORTH \r\nfacility=x\r\ncolour=red\r\n";
    // The process number in the name keeps test runs going on at the same time from writing to
    // each other's file.
    const QString path =
        QDir(QDir::tempPath())
            .filePath(QStringLiteral("SyslogIni-%1.ini").arg(QCoreApplication::applicationPid()));
    {
        // The inner block ends before the settings are loaded, so the file is closed and its
        // buffered bytes are on disk by then.
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(f);
    }
    const SyslogIniLoad l = LoadSyslogIni(path);
    QFile::remove(path);
    EXPECT_TRUE(l.settings.enabled);
    EXPECT_EQ(l.settings.host, "logs.example.org");
    EXPECT_EQ(l.settings.port, 42515);
    EXPECT_EQ(l.settings.exchange, "PBX-NORTH");
    EXPECT_EQ(l.settings.facility, SyslogSettings().facility);
    EXPECT_TRUE(l.warning.contains("line 5 (facility)")) << l.warning.toStdString();
    EXPECT_TRUE(l.warning.contains("line 6 (colour)")) << l.warning.toStdString();
    EXPECT_FALSE(l.warning.contains("line 3")) << l.warning.toStdString();
}

TEST(SyslogSettingsTest, SavedSettingsReadBackAndBadOnesAreRefused)
{
    SyslogSettings s;
    s.enabled = true;
    s.host = "logs.example.org";
    s.port = 6514;
    s.transport = SyslogTransport::Tcp;
    s.tls = true;
    s.certFile = "/etc/vexa/console.pem";
    s.keyFile = "/etc/vexa/console.key";
    s.exchange = "PBX-NORTH";
    s.facility = 23;
    s.enterprise = "4711";
    // Starting at -1 shows that the decoder sets the count itself, even when nothing is damaged.
    int damaged = -1;
    EXPECT_EQ(DecodeSyslogIni(EncodeSyslogIni(s), &damaged), s);
    EXPECT_EQ(damaged, 0);
    // Lone CR line ends, a damaged line and an unknown key.
    QByteArray f = EncodeSyslogIni(s);
    f.replace("\r\n", "\r");
    // Port 70000 is above 65535, so the line is dropped and the earlier 6514 stands. It counts as
    // damaged just as the unknown key does, which makes 2.
    f += "port=70000\rcolour=red\r";
    EXPECT_EQ(DecodeSyslogIni(f, &damaged), s);
    EXPECT_EQ(damaged, 2);

    struct Case {
        const char *what;
        std::function<void(SyslogSettings &)> spoil;
    } cases[] = {
        {"no collector", [](SyslogSettings &x) { x.host.clear(); }},
        {"space in the exchange", [](SyslogSettings &x) { x.exchange = "PBX NORTH"; }},
        {"port 0", [](SyslogSettings &x) { x.port = 0; }},
        {"facility 24", [](SyslogSettings &x) { x.facility = 24; }},
        {"enterprise 0", [](SyslogSettings &x) { x.enterprise = "0"; }},
        {"enterprise with a sign", [](SyslogSettings &x) { x.enterprise = "32473a"; }},
        {"missing CA file", [](SyslogSettings &x) { x.caFile = "/nonexistent/ca.pem"; }},
        {"a certificate without its key", [](SyslogSettings &x) { x.certFile = "/etc/hostname"; }},
    };
    s.tls = true;
    // The settings are first brought to a form that is accepted, without certificate paths that
    // may not exist on the machine. Each case below then spoils one thing in a fresh copy, so a
    // refusal can only come from that.
    s.certFile.clear();
    s.keyFile.clear();
    EXPECT_EQ(SyslogSettingsRefusal(s), "");
    for (const Case &c : cases) {
        SyslogSettings x = s;
        c.spoil(x);
        EXPECT_NE(SyslogSettingsRefusal(x), "") << c.what;
    }
    SyslogSettings off;
    EXPECT_EQ(SyslogSettingsRefusal(off), "") << "forwarding off needs no collector";
}

TEST(SyslogStatusTest, ThePanelGroupsTheBacklogAndSaysWhatDeliveredMeans)
{
    SyslogStatus s;
    EXPECT_EQ(SyslogStatusText(s), "Syslog off");
    s.state = SyslogStatus::State::Open;
    // The backlog is grouped in threes from the right, 12345 as "12 345", and 999 stays without a
    // gap. With writtenOnly set, the wording changes from "behind" to "not written".
    s.behind = 12345;
    EXPECT_EQ(SyslogStatusText(s), "Syslog 12 345 behind");
    s.behind = 1234567;
    s.state = SyslogStatus::State::Stalled;
    EXPECT_EQ(SyslogStatusText(s), "Syslog no answer, 1 234 567 behind");
    s.behind = 999;
    s.state = SyslogStatus::State::Open;
    s.writtenOnly = true;
    EXPECT_EQ(SyslogStatusText(s), "Syslog 999 not written");
}

class CaptureQueueTest : public ::testing::Test
{
protected:
    // Appends to the day's file, creating its directory first, so a test can build up a line in
    // pieces as a running console would. The file is closed on return, which makes the bytes
    // visible to the queue's next read.
    void write(const QDate &d, const QByteArray &bytes)
    {
        const QString path = CaptureQueue::fileOf(dir.path(), d);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(bytes);
    }
    QList<QByteArray> texts(const QList<CaptureItem> &items)
    {
        QList<QByteArray> t;
        for (const CaptureItem &i : items)
            t << i.text;
        return t;
    }
    QTemporaryDir dir;
    // Today is 3 January 2027 unless a test moves the clock. The queue goes by this same object,
    // so a later set() changes what it takes for today, and the fixture keeps the clock alive
    // longer than the queue.
    ManualClock clock{QDateTime(QDate(2027, 1, 3), QTime(10, 0))};
};

TEST_F(CaptureQueueTest, ReadsOnAcrossDaysAndTakesACutLastLine)
{
    // Day 1 ends with a line cut by a crash; day 2 has no file; day 3 is today.
    write(QDate(2027, 1, 1), "one\r\ntwo\r\nthr");
    write(QDate(2027, 1, 3), "four\r\n");
    CaptureQueue q(dir.path(), clock);
    // A position is a day, a byte offset and the number of lines before it: "one\r\n" is 5 bytes
    // and 1 line, so reading begins at "two".
    q.seek(CapturePosition{QDate(2027, 1, 1), 5, 1});
    EXPECT_EQ(q.linesAhead(), 2u); // "two" and "four": the cut line is not counted yet
    const QList<CaptureItem> got = q.read(100);
    EXPECT_EQ(texts(got), (QList<QByteArray>{"two", "thr", "four"}));
    ASSERT_EQ(got.size(), 3);
    EXPECT_EQ(got[0].number, 2u);
    // The cut line has no line end, so the position moves by its 3 bytes only: 5 + 5 + 3 = 13,
    // after 3 lines. It is handed out because its day is over and nothing more can complete it.
    EXPECT_EQ(got[1].after, (CapturePosition{QDate(2027, 1, 1), 13, 3}));
    EXPECT_EQ(got[2].day, QDate(2027, 1, 3));
    EXPECT_EQ(got[2].number, 1u);
    EXPECT_TRUE(q.atEnd());
    EXPECT_EQ(q.linesAhead(), 0u);
    // Today's file is never left, and a line without its end waits.
    write(QDate(2027, 1, 3), "fi");
    EXPECT_TRUE(q.read(100).isEmpty());
    write(QDate(2027, 1, 3), "ve\r\n");
    EXPECT_EQ(texts(q.read(100)), (QList<QByteArray>{"five"}));
}

TEST_F(CaptureQueueTest, LinesWrittenJustBeforeMidnightAreNotPassedOver)
{
    write(QDate(2027, 1, 2), "a\r\n");
    CaptureQueue q(dir.path(), clock);
    // The clock is put back to the last second of 2 January, so that day's file is still today's
    // and the queue stays on it after reading "a".
    clock.set(QDateTime(QDate(2027, 1, 2), QTime(23, 59, 59)));
    q.seek(CapturePosition{QDate(2027, 1, 2), 0, 0});
    EXPECT_EQ(texts(q.read(100)), (QList<QByteArray>{"a"}));
    // The console writes its last line of the day, then opens the next day.
    write(QDate(2027, 1, 2), "b\r\n");
    clock.set(QDateTime(QDate(2027, 1, 3), QTime(0, 0, 1)));
    write(QDate(2027, 1, 3), "c\r\n");
    // The queue stood at the end of the old file when the day changed. It must look there once
    // more before it goes on, or "b" would be skipped for good.
    EXPECT_EQ(texts(q.read(100)), (QList<QByteArray>{"b", "c"}));
}

TEST_F(CaptureQueueTest, ALineWrittenWhileTheReaderLooksForTheNextDayIsNotPassedOver)
{
    write(QDate(2027, 1, 2), "a\r\n");
    CaptureQueue q(dir.path(), clock);
    q.seek(CapturePosition{QDate(2027, 1, 2), 0, 0});
    // The reader has met the end of the day's file; before it looks for the
    // next day, the console writes its last line and moves on.
    bool once = false;
    // The hook runs in the gap between meeting the end of a day's file and looking for a later
    // one. The guard is needed because the queue may come to a day's end again after reading "b",
    // and the lines must be written only once.
    q.atDayEnd = [&] {
        if (once)
            return;
        once = true;
        write(QDate(2027, 1, 2), "b\r\n");
        write(QDate(2027, 1, 3), "c\r\n");
    };
    EXPECT_EQ(texts(q.read(100)), (QList<QByteArray>{"a", "b", "c"}));
}

TEST_F(CaptureQueueTest, AFileShorterThanThePositionIsReadAgainFromItsStart)
{
    write(QDate(2027, 1, 3), "x\r\ny\r\n");
    CaptureQueue q(dir.path(), clock);
    // The file has 6 bytes, so offset 500 cannot belong to it. Reading starts over, at the price
    // of perhaps sending lines twice, and a notice is left for the caller to take.
    q.seek(CapturePosition{QDate(2027, 1, 3), 500, 40});
    EXPECT_EQ(texts(q.read(100)), (QList<QByteArray>{"x", "y"}));
    EXPECT_NE(q.takeNotice(), "");
}

TEST_F(CaptureQueueTest, ReadingStopsAtTheAskedCountAndGoesOnFromThere)
{
    QByteArray many;
    for (int i = 0; i < 2000; ++i)
        many += "line " + QByteArray::number(i) + "\r\n";
    write(QDate(2027, 1, 3), many);
    CaptureQueue q(dir.path(), clock);
    q.seek(CapturePosition{QDate(2027, 1, 3), 0, 0});
    EXPECT_EQ(q.linesAhead(), 2000u);
    const QList<CaptureItem> first = q.read(7);
    ASSERT_EQ(first.size(), 7);
    EXPECT_EQ(q.linesAhead(), 1993u);
    // A seek back to a line's end resumes with the next line.
    q.seek(first[2].after);
    const QList<CaptureItem> again = q.read(1);
    ASSERT_EQ(again.size(), 1);
    EXPECT_EQ(again[0].text, "line 3");
    EXPECT_EQ(again[0].number, 4u);
}

} // namespace
