// The forwarder against a real collector: rsyslog with imrelp and imtcp,
// started by the test on loopback ports of its own; and against a collector
// that opens the RELP session and then never answers.
#include "RsyslogCollector.h"
#include "SyslogTestConsole.h"

#include "alarms/core/AlarmRules.h"
#include "common/core/Clock.h"
#include "syslog/core/CaptureQueue.h"
#include "syslog/core/RelpFrames.h"
#include "syslog/core/SyslogForwarder.h"
#include "syslog/core/SyslogService.h"
#include "terminal/core/CaptureFiles.h"

#include "LoopbackPort.h"
#include "PumpUntil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <map>
#include <utility>

#include <csignal>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

inline QByteArray ReadFileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

namespace
{

class SyslogTransportTest : public ::testing::TestWithParam<SyslogTransport>
{
};

TEST_P(SyslogTransportTest, EveryLineAndAlarmArrivesOnceDecodedWithItsFields)
{
    SKIP_WITHOUT_RSYSLOG();
    RsyslogCollector collector;
    QString err;
    ASSERT_TRUE(collector.start(&err)) << err.toStdString();
    const bool tcp = GetParam() == SyslogTransport::Tcp;
    Console console(settingsFor(tcp ? collector.tcpPort() : collector.relpPort(), GetParam()));
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const QList<QByteArray> lines = {
        "12:00 CALL 2345 -> 0171 55", "\xCB\xE8\xED\xE8\xFF 7 \xE7\xE0\xED\xFF\xF2\xE0",
        "E1 LOS ON PORT 3", "sign [a] \"b\" \\c", "*** CARD FAULT SLOT 4 ***"};
    for (const QByteArray &l : lines)
        console.line(l);
    ASSERT_TRUE(console.caughtUp()) << console.service.statusText().toStdString();
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    ASSERT_TRUE(PumpUntil([&] { return collector.count() >= 7; }, 10000));
    Pump(300); // nothing more may come
    const QList<CollectedMessage> got = collector.messages();
    ASSERT_EQ(got.size(), 7);

    QList<CollectedMessage> lineMsgs, alarms;
    for (const CollectedMessage &m : got)
        (m.msgid == "ALARM" ? alarms : lineMsgs) << m;
    ASSERT_EQ(lineMsgs.size(), 5);
    ASSERT_EQ(alarms.size(), 2);
    for (int i = 0; i < 5; ++i) {
        const CollectedMessage &m = lineMsgs[i];
        EXPECT_EQ(m.pri, 134);
        EXPECT_EQ(m.hostname, "PBX-NORTH");
        EXPECT_EQ(m.msg, QString::fromLocal8Bit("").toUtf8() +
                             (i == 1 ? QString::fromUtf8("Линия 7 занята").toUtf8() : lines[i]));
        EXPECT_EQ(m.param("line"), QByteArray::number(i + 1));
        EXPECT_EQ(m.param("day"), QDate::currentDate().toString(Qt::ISODate).toLatin1());
        const qint64 t = QDateTime::fromString(QString::fromLatin1(m.timestamp), Qt::ISODateWithMs)
                             .toMSecsSinceEpoch();
        EXPECT_GE(t, before - 1) << m.timestamp.constData();
        EXPECT_LE(t, after) << m.timestamp.constData();
    }
    EXPECT_EQ(alarms[0].pri, 132); // Minor -> warning
    EXPECT_EQ(alarms[0].param("severity"), "Minor");
    EXPECT_EQ(alarms[0].param("rule"), "LOS ON");
    EXPECT_EQ(alarms[0].param("line"), "3");
    EXPECT_EQ(alarms[1].pri, 130); // Critical -> crit
    EXPECT_EQ(alarms[1].param("rule"), "CARD FAULT");
    EXPECT_EQ(alarms[1].msg, lines[4]);
    // Over TCP a message counts once the collector's side has held its
    // bytes for a moment.
    EXPECT_TRUE(PumpUntil([&] { return console.service.status().lines == 5u; }, 5000));
    EXPECT_EQ(console.service.status().alarms, 2u);
    EXPECT_EQ(console.service.status().writtenOnly, tcp);
    EXPECT_EQ(console.service.statusText(),
              tcp ? QStringLiteral("Syslog 0 not written") : QStringLiteral("Syslog 0 behind"));
}

INSTANTIATE_TEST_SUITE_P(Transports, SyslogTransportTest,
                         ::testing::Values(SyslogTransport::Relp, SyslogTransport::Tcp),
                         [](const auto &info) {
                             return std::string(info.param == SyslogTransport::Tcp ? "PlainTcp"
                                                                                   : "Relp");
                         });

// A collector and a console's capture side whose forwarder reports often.
class SyslogLiveTimeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_RSYSLOG();
        QString err;
        ASSERT_TRUE(collector.start(&err)) << err.toStdString();
        SyslogTiming timing = Console::fastTiming();
        timing.statusMs = 20;
        console = std::make_unique<Console>(settingsFor(collector.relpPort()), timing);
        ASSERT_TRUE(console->caughtUp());
    }
    RsyslogCollector collector;
    std::unique_ptr<Console> console;
};

// The reader can meet a line in the capture file before the line's hand-off
// (with its arrival time) reaches the forwarder's thread; the record has no
// times here, so the hand-off is the only source. Neither those lines nor
// the ones after them may go without their time.
TEST_F(SyslogLiveTimeTest, ALineReadBeforeItsHandOffStillCarriesItsArrivalTime)
{
    constexpr int Late = 200, Then = 200;
    QList<QByteArray> late;
    QByteArray block;
    for (int i = 1; i <= Late; ++i) {
        late << "LATE " + QByteArray::number(i);
        block += late.back() + "\r\n";
    }
    const qint64 arrived = QDateTime::currentMSecsSinceEpoch() - 5000;
    console->files.writeCapture(block);
    Pump(150); // the forwarder reads the block before it is handed over
    for (const QByteArray &l : late)
        console->service.lineCompleted(l, true, arrived);
    // Then lines handed over as they are written; three of the same text,
    // each with its own time.
    const qint64 then = arrived + 2000;
    for (int i = 1; i <= Then; ++i) {
        const QByteArray l = "THEN " + QByteArray::number(i);
        console->files.writeCapture(l + "\r\n");
        console->service.lineCompleted(l, true, then);
    }
    for (int i = 0; i < 3; ++i) {
        console->files.writeCapture("SAME\r\n");
        console->service.lineCompleted("SAME", true, then + 100 * (i + 1));
    }
    ASSERT_TRUE(console->caughtUp()) << console->service.statusText().toStdString();
    ASSERT_TRUE(PumpUntil([&] { return collector.count() >= Late + Then + 3; }, 10000));
    QList<qint64> same;
    // rsyslog stamps a message sent without a time on receipt: the times
    // handed over are seconds earlier than that.
    int lateWrong = 0, thenWrong = 0;
    for (const CollectedMessage &m : collector.messages()) {
        const qint64 t = QDateTime::fromString(QString::fromLatin1(m.timestamp), Qt::ISODateWithMs)
                             .toMSecsSinceEpoch();
        if (m.msg.startsWith("LATE") && t != arrived)
            ++lateWrong;
        if (m.msg.startsWith("THEN") && t != then)
            ++thenWrong;
        if (m.msg == "SAME")
            same << t - then;
    }
    EXPECT_EQ(same, (QList<qint64>{100, 200, 300}));
    EXPECT_EQ(lateWrong, 0);
    EXPECT_EQ(thenWrong, 0);
}

// The console names each line's place in the capture file with its hand-off:
// a hand-off that comes after the reader has passed its line is of that line
// only, and a later line of the same text keeps its own time.
TEST_F(SyslogLiveTimeTest, AHandOffLateForItsLineIsNeverTakenByTheNextOfTheSameText)
{
    const QDate today = QDate::currentDate();
    const qint64 first = QDateTime::currentMSecsSinceEpoch() - 9000;
    const qint64 second = first + 4000;
    // Read (and, its hand-off not coming, sent without a time) first.
    console->files.writeCapture("CARD FAULT 3\r\n");
    ASSERT_TRUE(PumpUntil([&] { return collector.count() >= 2; }, 10000));
    console->service.lineCompleted("CARD FAULT 3", true, first, today, 0);
    console->service.lineCompleted("CARD FAULT 3", true, second, today, 1);
    Pump(100);
    console->files.writeCapture("CARD FAULT 3\r\n");
    ASSERT_TRUE(PumpUntil([&] { return collector.count() >= 4; }, 10000));
    const QList<CollectedMessage> got = collector.messages();
    for (const CollectedMessage &m : got.mid(2)) {
        SCOPED_TRACE(m.msgid.toStdString());
        EXPECT_EQ(QDateTime::fromString(QString::fromLatin1(m.timestamp), Qt::ISODateWithMs)
                      .toMSecsSinceEpoch(),
                  second);
    }
    for (const CollectedMessage &m : got.mid(0, 2))
        EXPECT_NE(QDateTime::fromString(QString::fromLatin1(m.timestamp), Qt::ISODateWithMs)
                      .toMSecsSinceEpoch(),
                  second);
}

// A backlog longer than the hints held in memory: a recurring alarm text
// whose own hint was dropped must not take a later line's time. With the
// times record every message has its own line's time; without it a line
// goes with its own time or none (rsyslog then stamps it on receipt).
class SyslogBacklogTimeTest : public ::testing::TestWithParam<bool>
{
};

TEST_P(SyslogBacklogTimeTest, ALineWhoseHintWasDroppedNeverTakesALaterLinesTime)
{
    SKIP_WITHOUT_RSYSLOG();
    const bool withRecord = GetParam();
    constexpr int Lines = 40, Hints = 8;
    const qint64 base = QTime::currentTime().msecsSinceStartOfDay() - 2 * Lines * 1000;
    if (base < 0)
        GTEST_SKIP() << "too close to midnight for a backlog of today";
    RsyslogCollector collector;
    QString err;
    ASSERT_TRUE(collector.start(&err)) << err.toStdString();
    SyslogTiming timing = Console::fastTiming();
    timing.timeHints = Hints;
    Console console(settingsFor(collector.relpPort()), timing);
    ASSERT_TRUE(console.caughtUp());
    collector.stop();
    ASSERT_TRUE(PumpUntil(
        [&] { return console.service.status().state == SyslogStatus::State::Down; }, 5000));
    const QDateTime midnight(QDate::currentDate(), QTime(0, 0));
    std::map<quint64, qint64> own; // line number -> its arrival
    for (int i = 1; i <= Lines; ++i) {
        // Every tenth line the same alarm, each time at another moment.
        const QByteArray l = i % 10 == 5 ? "CARD FAULT 3" : "L " + QByteArray::number(i);
        const qint32 ms = qint32(base + i * 1000);
        console.files.writeCapture(l + "\r\n", withRecord ? QList<qint32>{ms} : QList<qint32>{});
        own[quint64(i)] = midnight.addMSecs(ms).toMSecsSinceEpoch();
        console.service.lineCompleted(l, true, own[quint64(i)]);
    }
    Pump(300);
    const qint64 back = QDateTime::currentMSecsSinceEpoch();
    ASSERT_TRUE(collector.start(&err)) << err.toStdString();
    ASSERT_TRUE(console.caughtUp()) << console.service.statusText().toStdString();
    ASSERT_TRUE(PumpUntil([&] { return collector.count() >= Lines + 4; }, 10000));
    QStringList wrong;
    int ownTime = 0;
    for (const CollectedMessage &m : collector.messages()) {
        const quint64 line = m.param("line").toULongLong();
        const qint64 t = QDateTime::fromString(QString::fromLatin1(m.timestamp), Qt::ISODateWithMs)
                             .toMSecsSinceEpoch();
        if (t == own[line])
            ++ownTime;
        else if (withRecord || t < back - 1)
            wrong << QStringLiteral("%1 %2 at %3").arg(line).arg(m.msgid).arg(m.timestamp);
    }
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join(QStringLiteral("; ")).toStdString();
    if (withRecord) {
        EXPECT_EQ(ownTime, Lines + 4);
    }
    // Caught up, a line the record does not know takes its handed-over
    // time again (handed over before it is in the file, as the reader may
    // meet it either way).
    const qint64 later = own[Lines] + 1000;
    console.service.lineCompleted("AFTER", true, later);
    Pump(100);
    console.files.writeCapture("AFTER\r\n");
    ASSERT_TRUE(PumpUntil([&] { return collector.count() >= Lines + 5; }, 10000));
    const CollectedMessage last = collector.messages().last();
    ASSERT_EQ(last.msg, "AFTER");
    EXPECT_EQ(QDateTime::fromString(QString::fromLatin1(last.timestamp), Qt::ISODateWithMs)
                  .toMSecsSinceEpoch(),
              later);
}

INSTANTIATE_TEST_SUITE_P(RecordOrNot, SyslogBacklogTimeTest, ::testing::Bool(),
                         [](const auto &info) {
                             return std::string(info.param ? "WithRecord" : "WithoutRecord");
                         });

// A checkpoint neither slot of which can be read says nothing of how far the
// collector got: the day is sent again from its start (and logged), not
// passed over. A missing one is a first start: from the end of the capture.
TEST(SyslogCheckpointStartTest, ADamagedCheckpointSendsTheDayAgainAMissingOneStartsAtTheEnd)
{
    SKIP_WITHOUT_RSYSLOG();
    const struct {
        const char *name;
        QByteArray checkpoint; // empty: no file
        int lines;             // the collector gets
        const char *logged;
    } cases[] = {
        {"both slots damaged", QByteArray(2 * CheckpointSlotBytes, 'x'), 5,
         "checkpoint damaged: sending again from line 1 of "},
        {"slots of zeros", QByteArray(2 * CheckpointSlotBytes, '\0'), 5, "checkpoint damaged"},
        {"no checkpoint", {}, 0, "no checkpoint (a first start): forwarding from line 6 of "},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        RsyslogCollector collector;
        QString err;
        ASSERT_TRUE(collector.start(&err)) << err.toStdString();
        QTemporaryDir dir;
        SystemClock clock;
        CaptureFiles files(dir.path(), clock);
        files.switchOnForToday();
        for (int i = 1; i <= 5; ++i)
            files.writeCapture("OLD " + QByteArray::number(i) + "\r\n");
        if (!k.checkpoint.isEmpty()) {
            const QString path = SyslogForwarder::checkpointPath(dir.path());
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(k.checkpoint);
        }
        QStringList log;
        {
            SyslogService service(clock, dir.path());
            service.setTiming(Console::fastTiming());
            QObject::connect(&service, &SyslogService::logLine,
                             [&](const QString &t) { log << t; });
            service.apply(settingsFor(collector.relpPort()), {});
            ASSERT_TRUE(PumpUntil(
                [&] {
                    return service.status().state == SyslogStatus::State::Open &&
                           service.status().behind == 0;
                },
                10000));
            files.writeCapture("NEW 6\r\n");
            service.lineCompleted("NEW 6", true);
            ASSERT_TRUE(PumpUntil([&] { return collector.count() >= k.lines + 1; }, 5000));
            Pump(200);
        }
        QList<QByteArray> got;
        for (const CollectedMessage &m : collector.messages())
            got << m.msg;
        QList<QByteArray> want;
        for (int i = 1; i <= k.lines; ++i)
            want << "OLD " + QByteArray::number(i);
        want << "NEW 6";
        EXPECT_EQ(got, want);
        EXPECT_TRUE(log.join('\n').contains(QString::fromLatin1(k.logged)))
            << log.join('\n').toStdString();
    }
}

// The capture file was cut short after the checkpoint (restored from a
// copy, edited): it is read again from its start, and only lines sent twice
// in this file count as sent again, not every line up to the old end.
TEST(SyslogCheckpointStartTest, AFileCutShortIsReadAgainWithoutCountingItsLinesAsSentAgain)
{
    SKIP_WITHOUT_RSYSLOG();
    RsyslogCollector collector;
    QString err;
    ASSERT_TRUE(collector.start(&err)) << err.toStdString();
    QTemporaryDir dir;
    SystemClock clock;
    CaptureFiles files(dir.path(), clock);
    files.switchOnForToday();
    for (int i = 1; i <= 5; ++i)
        files.writeCapture("KEPT " + QByteArray::number(i) + "\r\n");
    {
        // Acknowledged and sent through line 50 of the file it was then.
        const CapturePosition end{clock.today(), 50 * 9, 50};
        CheckpointFile cp;
        SyslogCheckpoint c;
        bool found = false;
        ASSERT_EQ(cp.open(SyslogForwarder::checkpointPath(dir.path()), &c, &found), "");
        ASSERT_EQ(cp.store(SyslogCheckpoint{end, end}), "");
    }
    QStringList log;
    {
        SyslogService service(clock, dir.path());
        service.setTiming(Console::fastTiming());
        QObject::connect(&service, &SyslogService::logLine, [&](const QString &t) { log << t; });
        service.apply(settingsFor(collector.relpPort()), {});
        ASSERT_TRUE(PumpUntil([&] { return collector.count() >= 5; }, 5000));
        for (int i = 6; i <= 8; ++i) {
            const QByteArray l = "NEW " + QByteArray::number(i);
            files.writeCapture(l + "\r\n");
            service.lineCompleted(l, true);
        }
        ASSERT_TRUE(PumpUntil(
            [&] { return service.status().lines == 8 && service.status().behind == 0; }, 5000))
            << service.statusText().toStdString();
        EXPECT_EQ(service.status().resentConfirmed + service.status().resentUnconfirmed, 0u);
    }
    EXPECT_EQ(collector.count(), 8);
    EXPECT_TRUE(log.join('\n').contains("shorter than the checkpoint"))
        << log.join('\n').toStdString();
    EXPECT_TRUE(log.join('\n').contains(
        "sent again 0 messages the collector had confirmed (one more copy there each) and 0 "
        "unconfirmed"))
        << log.join('\n').toStdString();
}

// Plain TCP has no answers: a peer that accepts and closes at once must not
// swallow the lines as written; the collector that follows on the port gets
// them all, and the stop's report says "written", not "delivered".
TEST(SyslogPlainTcpTest, APeerThatAcceptsAndClosesDoesNotSwallowTheLines)
{
    SKIP_WITHOUT_RSYSLOG();
    RsyslogCollector collector;
    int accepted = 0;
    auto closer = std::make_unique<QTcpServer>();
    ASSERT_TRUE(closer->listen(QHostAddress::LocalHost, collector.tcpPort()));
    QObject::connect(closer.get(), &QTcpServer::newConnection, [&] {
        while (QTcpSocket *c = closer->nextPendingConnection()) {
            ++accepted;
            c->close();
            c->deleteLater();
        }
    });
    {
        SyslogTiming t = Console::fastTiming();
        t.retryMinMs = t.retryMaxMs = 200;
        Console console(settingsFor(collector.tcpPort(), SyslogTransport::Tcp), t);
        for (int i = 1; i <= 5; ++i)
            console.line("TCP " + QByteArray::number(i));
        ASSERT_TRUE(PumpUntil([&] { return accepted >= 3; }, 10000));
        EXPECT_EQ(console.service.status().lines, 0u)
            << "lines counted as written to a closed peer";
        closer.reset();
        QString err;
        ASSERT_TRUE(collector.start(&err)) << err.toStdString();
        ASSERT_TRUE(console.caughtUp()) << console.service.statusText().toStdString();
        ASSERT_TRUE(PumpUntil([&] { return collector.count() >= 5; }, 10000));
        Pump(200);
        console.service.stop();
        EXPECT_EQ(console.log.filter("delivered").size(), 0)
            << console.log.join('\n').toStdString();
        EXPECT_EQ(console.log.filter("5 lines and 0 alarms written").size(), 1)
            << console.log.join('\n').toStdString();
    }
    QList<QByteArray> got;
    for (const CollectedMessage &m : collector.messages())
        got << m.msg;
    EXPECT_EQ(got, (QList<QByteArray>{"TCP 1", "TCP 2", "TCP 3", "TCP 4", "TCP 5"}));
}

// Opens the session as a collector does, then reads and never answers.
class SilentCollector : public QObject
{
public:
    explicit SilentCollector(quint16 port)
    {
        server.listen(QHostAddress::LocalHost, port);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            QTcpSocket *s = server.nextPendingConnection();
            auto *reader = new RelpReader;
            ++sessions;
            connect(s, &QTcpSocket::disconnected, s, [reader] { delete reader; });
            connect(s, &QTcpSocket::readyRead, s, [this, s, reader] {
                const QByteArray b = s->readAll();
                QList<RelpFrame> frames;
                reader->feed(b.constData(), b.size(), frames);
                for (const RelpFrame &f : frames) {
                    if (f.command == "open") {
                        const QByteArray offers = "200 OK\nrelp_version=0\ncommands=syslog";
                        s->write(RelpEncode(f.txnr, "rsp", offers));
                        open = 0;
                    } else if (f.command == "syslog") {
                        maxUnanswered = qMax(maxUnanswered, ++open);
                        ++received;
                        if (wrongTxnr) // answers a message never sent
                            s->write(RelpEncode(f.txnr + 500, "rsp", "200 OK"));
                    }
                }
            });
        });
    }
    QTcpServer server;
    bool wrongTxnr = false;
    int sessions = 0, open = 0, maxUnanswered = 0, received = 0;
};

// A collector that opens the session and then breaks the protocol is tried
// again with the growing pause of one that refuses, and its failures are
// not logged once a session: "back" waits for a message it confirms.
TEST(SyslogSilentCollectorTest, ACollectorThatOpensAndThenBreaksTheProtocolIsTriedLessAndLess)
{
    SKIP_WITHOUT_RSYSLOG();
    RsyslogCollector collector;
    SyslogTiming t = Console::fastTiming();
    t.retryMinMs = 50;
    t.retryMaxMs = 800;
    auto hostile = std::make_unique<SilentCollector>(collector.relpPort());
    hostile->wrongTxnr = true;
    ASSERT_TRUE(hostile->server.isListening());
    Console console(settingsFor(collector.relpPort()), t);
    console.line("WAITING 1");
    Pump(2500);
    // 50, 100, 200, 400, 800, 800 ms between sessions: six or seven in
    // 2.5 s; without the growing pause one every 50 ms.
    EXPECT_GE(hostile->sessions, 4);
    EXPECT_LE(hostile->sessions, 8);
    EXPECT_EQ(console.log.filter("lost").size(), 1) << console.log.join('\n').toStdString();
    EXPECT_EQ(console.log.filter("back after").size(), 0) << console.log.join('\n').toStdString();
    const int tried = hostile->sessions;

    hostile.reset();
    QString err;
    ASSERT_TRUE(collector.start(&err)) << err.toStdString();
    ASSERT_TRUE(console.caughtUp()) << console.service.statusText().toStdString();
    const QStringList back = console.log.filter("back after");
    ASSERT_EQ(back.size(), 1) << console.log.join('\n').toStdString();
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("\\((\\d+) sessions failed meanwhile\\)")).match(back[0]);
    ASSERT_TRUE(m.hasMatch()) << back[0].toStdString();
    EXPECT_GE(m.captured(1).toInt(), tried); // and the refused tries while rsyslog started
}

TEST(SyslogSilentCollectorTest, NeverAnsweredTheWindowStaysBoundedAndNothingIsLost)
{
    SKIP_WITHOUT_RSYSLOG();
    RsyslogCollector collector;
    SyslogTiming t = Console::fastTiming();
    t.ackTimeoutMs = 700;
    t.retryMinMs = t.retryMaxMs = 1500; // time to look between sessions
    t.relpWindow = 16;
    auto silent = std::make_unique<SilentCollector>(collector.relpPort());
    ASSERT_TRUE(silent->server.isListening());
    Console console(settingsFor(collector.relpPort()), t);
    // Every 16th line an alarm: two messages, which go out together; the
    // 16th line finds one slot of the window free and must wait.
    for (int i = 1; i <= 300; ++i)
        console.line("STUCK " + QByteArray::number(i) + (i % 16 ? "" : " CARD FAULT"));
    ASSERT_TRUE(PumpUntil(
        [&] { return console.service.status().state == SyslogStatus::State::Stalled; }, 10000));
    EXPECT_EQ(console.service.statusText(), "Syslog no answer, 300 behind");
    EXPECT_EQ(console.service.status().lines, 0u);
    ASSERT_TRUE(PumpUntil(
        [&] {
            return silent->sessions >= 2 &&
                   console.service.status().state == SyslogStatus::State::Stalled;
        },
        10000))
        << "the forwarder did not try again";
    Pump(100);
    EXPECT_LE(silent->maxUnanswered, 16);
    EXPECT_GE(silent->maxUnanswered, 15);
    EXPECT_EQ(silent->sessions, 2);
    const int heardBySilent = silent->received;
    EXPECT_TRUE(console.log.filter("no answer from the collector").size() >= 1);

    silent.reset();
    QString err;
    ASSERT_TRUE(collector.start(&err)) << err.toStdString();
    ASSERT_TRUE(console.caughtUp()) << console.service.statusText().toStdString();
    ASSERT_TRUE(PumpUntil([&] { return collector.count() >= 318; }, 10000));
    const std::map<quint64, int> n = lineCounts(collector.messages(), nullptr);
    EXPECT_EQ(n.size(), 300u);
    EXPECT_EQ(collector.count(), 318) << "rsyslog got a message twice";
    // Every message the silent collector heard was sent again, once per
    // session after it, none of them ever confirmed: the console's count says
    // so exactly.
    ASSERT_TRUE(PumpUntil([&] { return console.service.status().lines == 300u; }, 5000));
    EXPECT_EQ(console.service.status().resentUnconfirmed, quint64(heardBySilent));
    EXPECT_EQ(console.service.status().resentConfirmed, 0u);
    EXPECT_EQ(console.service.status().alarms, 18u);
}

// Answers every message, the third of each session twice while echo is set.
class EchoingCollector : public QObject
{
public:
    explicit EchoingCollector(quint16 port)
    {
        server.listen(QHostAddress::LocalHost, port);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            QTcpSocket *s = server.nextPendingConnection();
            ++sessions;
            auto reader = std::make_shared<RelpReader>();
            auto n = std::make_shared<int>(0);
            connect(s, &QTcpSocket::readyRead, s, [this, s, reader, n] {
                const QByteArray b = s->readAll();
                QList<RelpFrame> frames;
                reader->feed(b.constData(), b.size(), frames);
                for (const RelpFrame &f : frames) {
                    if (f.command == "open") {
                        s->write(
                            RelpEncode(f.txnr, "rsp", "200 OK\nrelp_version=0\ncommands=syslog"));
                        continue;
                    }
                    s->write(RelpEncode(f.txnr, "rsp", "200 OK"));
                    if (++*n == 3 && echo)
                        s->write(RelpEncode(f.txnr, "rsp", "200 OK"));
                    if (*n > 3 && std::exchange(answerThirdAgain, false))
                        s->write(RelpEncode(f.txnr - quint32(*n - 3), "rsp", "200 OK"));
                }
            });
        });
    }
    QTcpServer server;
    bool echo = true;
    bool answerThirdAgain = false; // once, on the next message: the third's answer again
    int sessions = 0;
};

// A collector that repeats an answer breaks every session after it confirmed
// a little: the month's log tells the failure once and counts the rest, and
// the return once a session outlasts it.
TEST(SyslogRepeatedFailureTest, ASessionThatBreaksTheSameWayEachTimeIsLoggedOnceThenCounted)
{
    const quint16 port = FreeLoopbackPort();
    EchoingCollector collector(port);
    ASSERT_TRUE(collector.server.isListening());
    SyslogTiming t = Console::fastTiming();
    t.repeatMs = 2000;
    Console console(settingsFor(port), t);
    constexpr int Lines = 40;
    for (int i = 1; i <= Lines; ++i)
        console.line("ECHO " + QByteArray::number(i));
    ASSERT_TRUE(PumpUntil([&] { return collector.sessions >= 8; }, 10000));
    const QString all = console.log.join('\n');
    EXPECT_EQ(console.log.filter(" lost: ").size(), 1) << all.toStdString();
    EXPECT_EQ(console.log.filter("back after").size(), 1) << all.toStdString();
    collector.echo = false;
    ASSERT_TRUE(console.caughtUp()) << console.service.statusText().toStdString();
    // The session that stayed: the count, then the return.
    ASSERT_TRUE(PumpUntil([&] { return console.log.filter("back after").size() == 2; }, 6000))
        << console.log.join('\n').toStdString();
    const int sessions = collector.sessions;
    // Long after, the same failure once more: a new outage, logged.
    Pump(t.repeatMs + 200);
    collector.answerThirdAgain = true;
    console.line("ECHO LATER");
    ASSERT_TRUE(PumpUntil([&] { return collector.sessions > sessions; }, 5000));
    ASSERT_TRUE(console.caughtUp()) << console.service.statusText().toStdString();
    console.service.stop();
    const QString end = console.log.join('\n');
    const QStringList lost = console.log.filter(" lost: ");
    ASSERT_EQ(lost.size(), 2) << end.toStdString();
    EXPECT_EQ(lost[0].section(" lost: ", 1).section(';', 0, 0),
              lost[1].section(" lost: ", 1).section(';', 0, 0));
    const QStringList again = console.log.filter("the failure before");
    ASSERT_EQ(again.size(), 1) << end.toStdString();
    // Every session but the first broke, and the last did not.
    EXPECT_TRUE(again[0].endsWith(QStringLiteral(", %1 times more").arg(sessions - 2)))
        << again[0].toStdString();
    EXPECT_TRUE(console.log.filter("back after")
                    .value(1)
                    .contains(QStringLiteral("(%1 sessions failed meanwhile)").arg(sessions - 2)))
        << end.toStdString();
    EXPECT_EQ(console.service.status().lines, quint64(Lines + 1));
}

// A collector that confirms some messages out of order and then closes:
// of four lines (the second with its alarm, five messages) it confirms the
// first line, the second's line message and the third line, not the alarm
// nor the fourth line, and it keeps all five (it lost only its answers). In
// the second session it refuses the alarm, sent again, and answers nothing
// else; it keeps the other three. In the third it answers none of the four
// and keeps them.
class PartlyAnsweringCollector : public QObject
{
public:
    explicit PartlyAnsweringCollector(quint16 port)
    {
        server.listen(QHostAddress::LocalHost, port);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            QTcpSocket *s = server.nextPendingConnection();
            const int session = ++sessions;
            auto reader = std::make_shared<RelpReader>();
            auto txnrs = std::make_shared<QList<quint32>>();
            connect(s, &QTcpSocket::readyRead, s, [this, s, session, reader, txnrs] {
                const QByteArray b = s->readAll();
                QList<RelpFrame> frames;
                reader->feed(b.constData(), b.size(), frames);
                for (const RelpFrame &f : frames) {
                    if (f.command == "open") {
                        s->write(
                            RelpEncode(f.txnr, "rsp", "200 OK\nrelp_version=0\ncommands=syslog"));
                        continue;
                    }
                    kept << f.data;
                    *txnrs << f.txnr;
                    if (txnrs->size() != (session == 1 ? 5 : 4))
                        continue;
                    if (session == 1) {
                        for (int i : {0, 1, 3})
                            s->write(RelpEncode(txnrs->at(i), "rsp", "200 OK"));
                    } else if (session == 2) {
                        s->write(RelpEncode(txnrs->at(1), "rsp", "500 no room"));
                        kept.removeAt(kept.size() - 3);
                    }
                    s->flush();
                    s->disconnectFromHost();
                }
            });
        });
    }
    QTcpServer server;
    int sessions = 0;
    QList<QByteArray> kept;
};

class SyslogRepeatCountTest : public ::testing::TestWithParam<bool>
{
};

// What the console knows of the messages it sends again, exactly: those the
// collector had confirmed are repeats for certain, those that had gone
// without an answer are repeats at most; each message counts as delivered
// once. From the capture file and, with capture off, from memory.
TEST_P(SyslogRepeatCountTest, MessagesConfirmedBeforeAreCountedApartFromUnansweredOnes)
{
    SKIP_WITHOUT_RSYSLOG();
    const bool captured = GetParam();
    RsyslogCollector collector;
    auto partial = std::make_unique<PartlyAnsweringCollector>(collector.relpPort());
    ASSERT_TRUE(partial->server.isListening());
    SyslogTiming t = Console::fastTiming();
    t.retryMinMs = t.retryMaxMs = 300;
    Console console(settingsFor(collector.relpPort()), t);
    for (const QByteArray l : {"SPLIT 1", "SPLIT 2 CARD FAULT", "SPLIT 3", "SPLIT 4"}) {
        if (captured)
            console.line(l);
        else
            console.service.lineCompleted(l, false);
    }
    ASSERT_TRUE(
        PumpUntil([&] { return partial->sessions == 3 && partial->kept.size() == 12; }, 10000));
    ASSERT_TRUE(PumpUntil(
        [&] { return console.service.status().state == SyslogStatus::State::Down; }, 10000));
    const QList<QByteArray> keptThere = partial->kept;
    partial.reset();
    QString err;
    ASSERT_TRUE(collector.start(&err)) << err.toStdString();
    ASSERT_TRUE(console.caughtUp()) << console.service.statusText().toStdString();
    ASSERT_TRUE(PumpUntil([&] { return collector.count() >= 4; }, 10000));
    Pump(200);
    const SyslogStatus st = console.service.status();
    // Three times each the second's line message and the third line,
    // confirmed; the fourth line three times unconfirmed; the second's alarm
    // unconfirmed after the first and the third session, not after the
    // second, which refused it.
    EXPECT_EQ(st.resentConfirmed, 6u);
    EXPECT_EQ(st.resentUnconfirmed, 5u);
    EXPECT_EQ(st.lines, 4u);
    EXPECT_EQ(st.alarms, 1u);
    QList<QByteArray> got;
    for (const CollectedMessage &m : collector.messages())
        got << m.msgid + " " + m.msg;
    EXPECT_EQ(got, (QList<QByteArray>{"LINE SPLIT 2 CARD FAULT", "ALARM SPLIT 2 CARD FAULT",
                                      "LINE SPLIT 3", "LINE SPLIT 4"}));
    // Both collectors' stores together: every repeat the console counted as
    // certain is there, and no more than it counted in all.
    std::map<QByteArray, int> each;
    for (const QByteArray &raw : keptThere)
        ++each[(raw.contains(" ALARM ") ? "ALARM " : "LINE ") +
               raw.mid(raw.indexOf("\xEF\xBB\xBF") + 3)];
    for (const QByteArray &g : got)
        ++each[g];
    quint64 repeats = 0;
    for (const auto &[key, n] : each)
        repeats += quint64(n - 1);
    EXPECT_EQ(repeats, 11u);
    EXPECT_LE(st.resentConfirmed, repeats);
    EXPECT_LE(repeats, st.resentConfirmed + st.resentUnconfirmed);
    EXPECT_TRUE(console.service.statusHint().contains(
        "sent again 6 messages the collector had confirmed (one more copy there each) and 5 "
        "unconfirmed (at most one more copy each)"))
        << console.service.statusHint().toStdString();
}

INSTANTIATE_TEST_SUITE_P(FromFileAndMemory, SyslogRepeatCountTest, ::testing::Bool(),
                         [](const auto &info) { return info.param ? "Captured" : "Memory"; });

TEST(SyslogMemoryQueueTest, CaptureOffLinesGoFromMemoryAndAFullQueueCountsItsDrops)
{
    SKIP_WITHOUT_RSYSLOG();
    RsyslogCollector collector; // not started: the lines wait in memory
    Console console(settingsFor(collector.relpPort()));
    const int extra = 25;
    for (int i = 0; i < SyslogForwarder::MemoryQueueLines + extra; ++i)
        console.service.lineCompleted("MEM " + QByteArray::number(i), false);
    ASSERT_TRUE(PumpUntil([&] { return console.service.status().dropped == quint64(extra); }, 5000))
        << console.service.status().dropped;
    ASSERT_TRUE(PumpUntil(
        [&] {
            return console.service.status().behind == quint64(SyslogForwarder::MemoryQueueLines);
        },
        5000));
    QString err;
    ASSERT_TRUE(collector.start(&err)) << err.toStdString();
    ASSERT_TRUE(console.caughtUp(30000)) << console.service.statusText().toStdString();
    ASSERT_TRUE(
        PumpUntil([&] { return collector.count() >= SyslogForwarder::MemoryQueueLines; }, 20000));
    const QList<CollectedMessage> got = collector.messages();
    ASSERT_EQ(got.size(), SyslogForwarder::MemoryQueueLines);
    EXPECT_EQ(got.first().msg, "MEM 0");
    EXPECT_EQ(got.last().msg, "MEM " + QByteArray::number(SyslogForwarder::MemoryQueueLines - 1));
    EXPECT_TRUE(console.log.filter("dropped").size() >= 1) << console.log.join('\n').toStdString();
}

} // namespace

namespace
{

// The forwarder's process killed with SIGKILL during a flood and started
// again over the same capture files and checkpoint.
TEST(SyslogKillTest, KilledDuringAFloodAndStartedAgainEveryLineArrives)
{
    SKIP_WITHOUT_RSYSLOG();
    RsyslogCollector collector;
    QString err;
    ASSERT_TRUE(collector.start(&err)) << err.toStdString();
    QTemporaryDir dir;
    const QString driver = QCoreApplication::applicationDirPath() + "/syslog_driver";
    QProcess first;
    first.start(driver, {dir.path(), QString::number(collector.relpPort()), "200000"});
    ASSERT_TRUE(first.waitForStarted());
    ASSERT_TRUE(PumpUntil([&] { return collector.count() >= 8000; }, 30000));
    ::kill(pid_t(first.processId()), SIGKILL);
    first.waitForFinished();
    ASSERT_EQ(first.exitStatus(), QProcess::CrashExit);
    const QByteArray cap = ReadFileBytes(CaptureQueue::fileOf(dir.path(), QDate::currentDate()));
    const quint64 written = quint64(cap.count('\n'));
    // At least what the collector had: the forwarder may have caught up with the
    // writer exactly when the kill came.
    ASSERT_GE(written, 8000u);
    ASSERT_LT(written, 200000u) << "killed too late to be a test";

    QProcess again;
    again.start(driver, {dir.path(), QString::number(collector.relpPort()), "0"});
    ASSERT_TRUE(again.waitForFinished(60000));
    const QByteArray out = again.readAllStandardOutput();
    ASSERT_EQ(again.exitCode(), 0) << out.constData();
    ASSERT_TRUE(out.startsWith("done")) << out.constData();
    ASSERT_TRUE(PumpUntil([&] { return quint64(collector.count()) >= written; }, 20000));
    Pump(300);
    QList<quint64> order;
    const std::map<quint64, int> n = lineCounts(collector.messages(), &order);
    ASSERT_EQ(n.size(), size_t(written)) << "lines missing at the collector";
    EXPECT_EQ(n.rbegin()->first, written);
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    quint64 duplicates = 0;
    for (const auto &[line, count] : n)
        duplicates += quint64(count - 1);
    EXPECT_LE(duplicates, quint64(SyslogTiming().relpWindow));
    // After a kill the console cannot know what the collector confirmed
    // beyond its checkpoint: every line it sends again is unconfirmed, and
    // bounds what the collector holds twice.
    const QRegularExpressionMatch m =
        QRegularExpression("confirmed=(\\d+) unconfirmed=(\\d+)").match(QString::fromLatin1(out));
    ASSERT_TRUE(m.hasMatch()) << out.constData();
    EXPECT_EQ(m.captured(1).toULongLong(), 0u);
    EXPECT_LE(duplicates, m.captured(2).toULongLong())
        << "the restarted forwarder did not count what it sent again";
    // Its start says so at once, in case it is killed too.
    const QString log = QString::fromLocal8Bit(again.readAllStandardError());
    const QRegularExpressionMatch start =
        QRegularExpression("started at line \\d+ of [-\\d]+; the run before went further: sent "
                           "again 0 messages the collector had confirmed \\(one more copy there "
                           "each\\) and (\\d+) unconfirmed")
            .match(log);
    ASSERT_TRUE(start.hasMatch()) << log.toStdString();
    EXPECT_EQ(start.captured(1), m.captured(2)) << log.toStdString();
    std::printf("killed after %llu lines written; restart: %s", (unsigned long long)written,
                out.constData());
    std::printf("lines twice at the collector: %llu\n", (unsigned long long)duplicates);
}

} // namespace

namespace
{

// A certificate authority and a certificate for 127.0.0.1 signed by it, made
// with openssl in dir; false when openssl is missing.
bool MakeCertificates(const QString &dir, const QString &name)
{
    auto run = [&](const QStringList &args) {
        QProcess p;
        p.setWorkingDirectory(dir);
        p.start("openssl", args);
        return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit &&
               p.exitCode() == 0;
    };
    QFile ext(dir + "/" + name + ".ext");
    ext.open(QIODevice::WriteOnly);
    ext.write("subjectAltName=IP:127.0.0.1\n");
    ext.close();
    const QStringList ec = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    return run(QStringList{"req", "-x509"} + ec +
               QStringList{"-keyout", name + "-ca.key", "-out", name + "-ca.pem", "-days", "2",
                           "-subj", "/CN=" + name + " test authority"}) &&
           run(QStringList{"req"} + ec +
               QStringList{"-keyout", name + ".key", "-out", name + ".csr", "-subj",
                           "/CN=127.0.0.1"}) &&
           run({"x509", "-req", "-in", name + ".csr", "-CA", name + "-ca.pem", "-CAkey",
                name + "-ca.key", "-CAcreateserial", "-out", name + ".pem", "-days", "2",
                "-extfile", name + ".ext"});
}

TEST(SyslogTlsTest, OverTlsTheCollectorsCertificateIsCheckedAgainstTheCaFile)
{
    SKIP_WITHOUT_RSYSLOG();
    QTemporaryDir certs;
    if (!MakeCertificates(certs.path(), "site") || !MakeCertificates(certs.path(), "other"))
        GTEST_SKIP() << "openssl cannot make test certificates";
    RsyslogCollector collector;
    collector.setTls(certs.filePath("site.pem"), certs.filePath("site.key"),
                     certs.filePath("site-ca.pem"));
    QString err;
    ASSERT_TRUE(collector.start(&err)) << err.toStdString();

    // A CA file that did not sign the collector's certificate: nothing goes.
    SyslogSettings s = settingsFor(collector.relpPort());
    s.tls = true;
    s.caFile = QFile::encodeName(certs.filePath("other-ca.pem"));
    // This collector asks who sends: the console shows a certificate of the
    // site's authority (the collector's own serves here).
    s.certFile = QFile::encodeName(certs.filePath("site.pem"));
    s.keyFile = QFile::encodeName(certs.filePath("site.key"));
    {
        Console wrong(s);
        wrong.line("NOT FOR A STRANGER");
        ASSERT_TRUE(PumpUntil([&] { return wrong.service.status().reason.contains("TLS"); }, 10000))
            << wrong.service.status().reason.toStdString();
        EXPECT_EQ(wrong.service.status().state, SyslogStatus::State::Down);
        EXPECT_EQ(wrong.service.statusText(), "Syslog down, 1 behind");
    }
    s.caFile = QFile::encodeName(certs.filePath("site-ca.pem"));
    Console console(s);
    console.line("OVER TLS 1");
    console.line("OVER TLS 2 CARD FAULT");
    ASSERT_TRUE(console.caughtUp()) << console.service.status().reason.toStdString();
    ASSERT_TRUE(PumpUntil([&] { return collector.count() >= 3; }, 10000));
    const QList<CollectedMessage> got = collector.messages();
    ASSERT_EQ(got.size(), 3);
    EXPECT_EQ(got[0].msg, "OVER TLS 1");
    EXPECT_EQ(got[2].msgid, "ALARM");
}

// A TLS peer on plain TCP with octet counting: with closeAtOnce it accepts,
// finishes the handshake and closes; else it keeps what it reads.
class TlsTcpPeer : public QObject
{
public:
    TlsTcpPeer(quint16 port, const QString &cert, const QString &key, bool closeAtOnce)
    {
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        conf.setLocalCertificate(QSslCertificate::fromPath(cert).value(0));
        QFile k(key);
        k.open(QIODevice::ReadOnly);
        conf.setPrivateKey(QSslKey(k.readAll(), QSsl::Ec));
        conf.setPeerVerifyMode(QSslSocket::VerifyNone);
        server.setSslConfiguration(conf);
        server.listen(QHostAddress::LocalHost, port);
        connect(&server, &QSslServer::pendingConnectionAvailable, this, [this, closeAtOnce] {
            while (QTcpSocket *s = server.nextPendingConnection()) {
                ++accepted;
                if (closeAtOnce) {
                    s->disconnectFromHost();
                    continue;
                }
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    buffer += s->readAll();
                    // "LEN SP MSG", one after the other.
                    while (true) {
                        const qsizetype sp = buffer.indexOf(' ');
                        const qsizetype len = sp < 0 ? -1 : buffer.left(sp).toLongLong();
                        if (sp < 0 || buffer.size() < sp + 1 + len)
                            break;
                        const QByteArray msg = buffer.mid(sp + 1, len);
                        got << msg.mid(msg.indexOf("\xEF\xBB\xBF") + 3);
                        buffer.remove(0, sp + 1 + len);
                    }
                });
            }
        });
    }
    QSslServer server;
    int accepted = 0;
    QByteArray buffer;
    QList<QByteArray> got;
};

// Over TLS the system's count of unacknowledged bytes says nothing of the
// messages (it counts encrypted bytes): a peer that accepts and closes must
// still take nothing as written.
TEST(SyslogTlsTest, OverTlsOnPlainTcpAPeerThatAcceptsAndClosesDoesNotSwallowTheLines)
{
    QTemporaryDir certs;
    if (!MakeCertificates(certs.path(), "site"))
        GTEST_SKIP() << "openssl cannot make test certificates";
    const quint16 port = FreeLoopbackPort();
    SyslogSettings s = settingsFor(port, SyslogTransport::Tcp);
    s.tls = true;
    s.caFile = QFile::encodeName(certs.filePath("site-ca.pem"));
    auto closer = std::make_unique<TlsTcpPeer>(port, certs.filePath("site.pem"),
                                               certs.filePath("site.key"), true);
    ASSERT_TRUE(closer->server.isListening());
    SyslogTiming t = Console::fastTiming();
    t.retryMinMs = t.retryMaxMs = 200;
    Console console(s, t);
    for (int i = 1; i <= 5; ++i)
        console.line("TLS TCP " + QByteArray::number(i));
    ASSERT_TRUE(PumpUntil([&] { return closer->accepted >= 4; }, 10000));
    EXPECT_EQ(console.service.status().lines, 0u) << "lines counted as written to a closed peer";
    EXPECT_EQ(console.service.status().behind, 5u);
    closer.reset();
    TlsTcpPeer keeper(port, certs.filePath("site.pem"), certs.filePath("site.key"), false);
    ASSERT_TRUE(keeper.server.isListening());
    ASSERT_TRUE(console.caughtUp()) << console.service.statusText().toStdString();
    ASSERT_TRUE(PumpUntil([&] { return keeper.got.size() >= 5; }, 10000));
    EXPECT_EQ(keeper.got,
              (QList<QByteArray>{"TLS TCP 1", "TLS TCP 2", "TLS TCP 3", "TLS TCP 4", "TLS TCP 5"}));
    EXPECT_EQ(console.service.status().lines, 5u);
}

} // namespace

namespace
{

// A collector whose host takes no new connection: a listening socket whose
// queue of connections is full, so the system drops the forwarder's
// connection request and the connect hangs.
TEST(SyslogUnreachableTest, AConnectThatHangsGivesUpAndTriesAgainUntilTheCollectorIsThere)
{
    SKIP_WITHOUT_RSYSLOG();
    RsyslogCollector collector;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(collector.relpPort());
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(fd, 0), 0);
    std::vector<std::unique_ptr<QTcpSocket>> fillers;
    for (int i = 0; i < 4; ++i) {
        fillers.push_back(std::make_unique<QTcpSocket>());
        fillers.back()->connectToHost(QHostAddress::LocalHost, collector.relpPort());
    }
    Pump(200);

    SyslogTiming t = Console::fastTiming();
    t.connectMs = 500;
    Console console(settingsFor(collector.relpPort()), t);
    console.line("WAITING 1");
    ASSERT_TRUE(PumpUntil(
        [&] { return console.service.status().reason.contains("no connection within"); }, 10000))
        << console.service.status().reason.toStdString();
    EXPECT_EQ(console.service.statusText(), "Syslog down, 1 behind");

    ::close(fd);
    fillers.clear();
    QString err;
    ASSERT_TRUE(collector.start(&err)) << err.toStdString();
    console.line("WAITING 2");
    ASSERT_TRUE(console.caughtUp()) << console.service.status().reason.toStdString();
    ASSERT_TRUE(PumpUntil([&] { return collector.count() >= 2; }, 10000));
    EXPECT_EQ(collector.messages().value(0).msg, "WAITING 1");
}

} // namespace

// A collector over plain TCP (with or without TLS) that reads a little of
// each of its first sessions, stops reading and later drops the connection
// with what its system took still unread; then one that reads everything.
// Its system acknowledged those bytes, yet the collector never had them:
// every line must still arrive, and the console says it sent them again.
class SyslogStalledPeerTest : public ::testing::TestWithParam<bool>
{
protected:
    // Every tenth line an alarm (a line and an alarm message alike).
    static QByteArray stallLine(int i)
    {
        return (i % 10 ? "STALL LINE " : "CARD FAULT ") + QByteArray::number(i) +
               QByteArray(40, '.');
    }
};

TEST_P(SyslogStalledPeerTest, APeerThatStopsReadingAndClosesLosesNothingCountedWritten)
{
    const bool tls = GetParam();
    QTemporaryDir certs;
    if (tls && !MakeCertificates(certs.path(), "site"))
        GTEST_SKIP() << "openssl cannot make test certificates";
    const quint16 port = FreeLoopbackPort();
    SyslogSettings s = settingsFor(port, SyslogTransport::Tcp);
    s.tls = tls;
    s.caFile = QFile::encodeName(certs.filePath("site-ca.pem"));
    std::unique_ptr<QTcpServer> server;
    if (tls) {
        auto ssl = std::make_unique<QSslServer>();
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        conf.setLocalCertificate(QSslCertificate::fromPath(certs.filePath("site.pem")).value(0));
        QFile k(certs.filePath("site.key"));
        k.open(QIODevice::ReadOnly);
        conf.setPrivateKey(QSslKey(k.readAll(), QSsl::Ec));
        conf.setPeerVerifyMode(QSslSocket::VerifyNone);
        ssl->setSslConfiguration(conf);
        server = std::move(ssl);
    } else {
        server = std::make_unique<QTcpServer>();
    }
    ASSERT_TRUE(server->listen(QHostAddress::LocalHost, port));
    constexpr int Stalling = 2, ReadFirst = 20000, Lines = 4000;
    int sessions = 0;
    QSet<QByteArray> got;
    QObject::connect(server.get(), &QTcpServer::pendingConnectionAvailable, [&] {
        while (QTcpSocket *c = server->nextPendingConnection()) {
            const bool stall = ++sessions <= Stalling;
            // What the program holds unread is small; the rest waits in
            // its system.
            c->setReadBufferSize(4096);
            auto buffer = std::make_shared<QByteArray>();
            auto read = std::make_shared<qint64>(0);
            QObject::connect(c, &QTcpSocket::readyRead, c, [=, &got] {
                if (stall && *read >= ReadFirst) {
                    if (!c->property("closing").toBool()) {
                        c->setProperty("closing", true);
                        QTimer::singleShot(1500, c, [c] { c->abort(); });
                    }
                    return;
                }
                const QByteArray in = c->readAll();
                *read += in.size();
                *buffer += in;
                while (true) {
                    const qsizetype sp = buffer->indexOf(' ');
                    const qsizetype len = sp < 0 ? -1 : buffer->left(sp).toLongLong();
                    if (sp < 0 || buffer->size() < sp + 1 + len)
                        break;
                    const QByteArray msg = buffer->mid(sp + 1, len);
                    got << msg.mid(msg.indexOf("\xEF\xBB\xBF") + 3);
                    buffer->remove(0, sp + 1 + len);
                }
            });
        }
    });
    SyslogTiming t = Console::fastTiming();
    t.retryMinMs = t.retryMaxMs = 200;
    Console console(s, t);
    QByteArray block;
    for (int i = 1; i <= Lines; ++i) {
        console.line(stallLine(i));
    }
    ASSERT_TRUE(PumpUntil(
        [&] { return sessions > Stalling && console.service.status().behind == 0; }, 30000))
        << console.service.statusText().toStdString();
    Pump(300);
    QStringList missing;
    for (int i = 1; i <= Lines; ++i)
        if (!got.contains(stallLine(i)))
            missing << QString::number(i);
    EXPECT_TRUE(missing.isEmpty())
        << missing.size() << " lines never read by the peer, from "
        << missing.value(0).toStdString() << "; " << console.service.statusText().toStdString();
    const SyslogStatus st = console.service.status();
    // Each delivered once, though sent again.
    EXPECT_EQ(st.lines, quint64(Lines));
    EXPECT_EQ(st.alarms, quint64(Lines / 10));
    EXPECT_GT(st.resentConfirmed, 0u) << "the lines the peer held unread were not counted";
}

INSTANTIATE_TEST_SUITE_P(PlainOrTls, SyslogStalledPeerTest, ::testing::Bool(),
                         [](const auto &info) {
                             return std::string(info.param ? "Tls" : "Plain");
                         });
