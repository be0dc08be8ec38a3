// The forwarder in the main window, offscreen, against a real rsyslog: the
// console started with Syslog.ini forwards what the exchange prints (from
// the capture file, and from memory with capture off), panel 11 shows the
// backlog, the month's log says when forwarding started; the settings
// group edits what Syslog.ini holds and refuses what cannot be saved.
#include "ConsoleHarness.h"
#include "PumpUntil.h"
#include "RsyslogCollector.h"
#include "TestFiles.h"

#include "alarms/core/AlarmRules.h"
#include "common/core/LineTimes.h"
#include "settings/core/SettingsFiles.h"
#include "syslog/core/SyslogService.h"
#include "syslog/ui/SyslogGroup.h"
#include "terminal/core/CaptureFiles.h"
#include "terminal/core/MemorySerialLink.h"
#include "terminal/ui/TForm1.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTcpServer>
#include <gtest/gtest.h>

namespace
{

// Every reading of the clock is a millisecond after the one before: two
// readings for one line show as two times.
class TickingClock : public Clock
{
public:
    QDateTime now() const override { return start_.addMSecs(++ticks_); }
    qint64 monotonicMs() const override { return 86400000 + ticks_; }

private:
    QDateTime start_{QDate(2007, 3, 5), QTime(10, 0)};
    mutable qint64 ticks_ = 0;
};

class SyslogWindowTest : public ::testing::Test, protected ConsoleHarness
{
protected:
    QString path(const QString &name) const { return QDir(work.path()).filePath(name); }
    // A console that forwards to the collector on port, capture on.
    void writeForwardingConsole(quint16 port, const QByteArray &exchange = {})
    {
        SyslogSettings s;
        s.enabled = true;
        s.host = "127.0.0.1";
        s.port = port;
        if (!exchange.isEmpty())
            s.exchange = exchange;
        ASSERT_EQ(SaveSyslogIni(path(SyslogIniName), s), "");
        WriteFile(path("cos.dat"), "1234\t3534\r\n");
        SettingsWords words;
        words.set(SettingsWords::Capture, 1);
        WriteFile(path(SetingsIniName), words.toBytes());
    }
    MemorySerialLink link;
};

TEST_F(SyslogWindowTest, TheConsoleForwardsWhatTheExchangePrintsAndShowsItsBacklog)
{
    QString why;
    if (!RsyslogCollector::available(&why))
        GTEST_SKIP() << why.toStdString();
    RsyslogCollector collector;
    ASSERT_TRUE(collector.start(&why)) << why.toStdString();
    writeForwardingConsole(collector.relpPort(), "PBX-WIN");
    WriteFile(path(AlarmsIniName), "TRUNK DOWN^0^0^Critical^1^\r\n");

    TickingClock ticking;
    TForm1::Options o = options(&link);
    o.clock = &ticking;
    auto form = std::make_unique<TForm1>(o);
    form->setFixedSize(1024, 768 - 30 - 31); // the smallest screen, less task bar and title
    form->show();
    QLabel *panel = nullptr;
    ASSERT_TRUE(PumpUntil(
        [&] {
            panel = form->findChild<QLabel *>("PanelSyslog");
            return panel && panel->text() == "Syslog 0 behind";
        },
        10000));
    EXPECT_TRUE(panel->isVisible());
    // Whole, and within the status bar beside the others.
    QCoreApplication::processEvents();
    EXPECT_GE(panel->contentsRect().width(), panel->fontMetrics().horizontalAdvance(panel->text()));
    EXPECT_LE(panel->geometry().right(), form->StatusBar1->width());
    for (QLabel *l : form->StatusBar1->findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
        if (l != panel && l->isVisible())
            EXPECT_FALSE(l->geometry().intersects(panel->geometry())) << l->text().toStdString();
    ASSERT_TRUE(form->captureSwitchOn());

    link.inject("CALL 1\r\nGR 4 TRUNK DOWN\r\n");
    ASSERT_TRUE(PumpUntil([&] { return collector.count() >= 3; }, 10000)) << collector.count();
    // With capture off the lines go from memory.
    form->CheckBox3->click();
    ASSERT_FALSE(form->captureFiles().switchOn());
    link.inject("CALL 2\r\n");
    ASSERT_TRUE(PumpUntil([&] { return collector.count() >= 4; }, 10000)) << collector.count();
    Pump(200);
    const QList<CollectedMessage> got = collector.messages();
    ASSERT_EQ(got.size(), 4);
    EXPECT_EQ(got[0].msg, "CALL 1");
    EXPECT_EQ(got[1].msgid, "LINE");
    EXPECT_EQ(got[2].msgid, "ALARM");
    EXPECT_EQ(got[2].pri, 130);
    EXPECT_EQ(got[2].hostname, "PBX-WIN");
    EXPECT_EQ(got[2].param("line"), "2");
    // The live time is the record's: a line sent again from the file later
    // carries the same one.
    const LineTimesTable times = LineTimesTable::load(program.path(), QDate(2007, 3, 5), 10);
    for (int i = 0; i < 3; ++i) {
        const int line = got[i].param("line").toInt();
        ASSERT_NE(times.at(line - 1), LineTimes::None);
        EXPECT_EQ(QDateTime::fromString(QString::fromLatin1(got[i].timestamp), Qt::ISODateWithMs),
                  QDateTime(QDate(2007, 3, 5), QTime::fromMSecsSinceStartOfDay(times.at(line - 1))))
            << got[i].timestamp.constData();
    }
    EXPECT_EQ(got[3].msg, "CALL 2");
    EXPECT_EQ(got[3].param("line"), "0") << "a line from memory has no place in a file";

    const QByteArray log = ReadFile(QDir(program.path()).filePath("logarch/2007/03-07.LOG"));
    EXPECT_TRUE(log.contains("Syslog to 127.0.0.1:" + QByteArray::number(collector.relpPort()) +
                             " (RELP) started"))
        << log.constData();
    EXPECT_TRUE(panel->toolTip().contains("acknowledged")) << panel->toolTip().toStdString();

    // An outage while capture is off: the month's log cannot be written
    // then; the status bar says it, and the log has it once capture is on.
    collector.stop();
    ASSERT_TRUE(PumpUntil([&] { return form->statusNote().contains("lost"); }, 10000))
        << form->statusNote().toStdString();
    EXPECT_FALSE(
        ReadFile(QDir(program.path()).filePath("logarch/2007/03-07.LOG")).contains("lost"));
    form->CheckBox3->click();
    ASSERT_TRUE(form->captureFiles().switchOn());
    const QByteArray after = ReadFile(QDir(program.path()).filePath("logarch/2007/03-07.LOG"));
    EXPECT_TRUE(after.contains("While capture was off, at 05-03-07 10:00:")) << after.constData();
    EXPECT_TRUE(
        after.contains("Syslog to 127.0.0.1:" + QByteArray::number(collector.relpPort()) + " lost"))
        << after.constData();
}

// Without a times record (its folder cannot be made) each line's time comes
// from its hand-off, which names the line's place in the capture file: every
// line carries its own arrival, none a neighbour's.
TEST_F(SyslogWindowTest, WithoutATimesRecordEachLineCarriesItsOwnArrival)
{
    QString why;
    if (!RsyslogCollector::available(&why))
        GTEST_SKIP() << why.toStdString();
    RsyslogCollector collector;
    ASSERT_TRUE(collector.start(&why)) << why.toStdString();
    writeForwardingConsole(collector.relpPort());
    WriteFile(QDir(program.path()).filePath("times"), "not a folder");

    TickingClock ticking;
    TForm1::Options o = options(&link);
    o.clock = &ticking;
    auto form = std::make_unique<TForm1>(o);
    form->show();
    ASSERT_TRUE(PumpUntil(
        [&] {
            QLabel *panel = form->findChild<QLabel *>("PanelSyslog");
            return panel && panel->text() == "Syslog 0 behind";
        },
        10000));
    ASSERT_TRUE(form->captureSwitchOn());
    constexpr int Lines = 6;
    for (int i = 0; i < Lines; ++i) {
        link.inject("SAME CALL\r\n"); // a burst of its own: a clock reading of its own
        ASSERT_TRUE(PumpUntil([&] { return collector.count() >= i + 1; }, 10000)) << i;
    }
    const QList<CollectedMessage> got = collector.messages();
    ASSERT_EQ(got.size(), Lines);
    QDateTime before;
    for (const CollectedMessage &m : got) {
        const QDateTime t =
            QDateTime::fromString(QString::fromLatin1(m.timestamp), Qt::ISODateWithMs);
        SCOPED_TRACE(m.param("line").toStdString() + " " + m.timestamp.toStdString());
        EXPECT_EQ(t.date(), QDate(2007, 3, 5)) << "stamped by the collector: no time of its own";
        EXPECT_TRUE(!before.isValid() || before < t) << "a neighbour's time";
        before = t;
    }
}

TEST_F(SyslogWindowTest, ASaveOfTheAlarmRulesHoldsForTheForwarderFromThenOn)
{
    QString why;
    if (!RsyslogCollector::available(&why))
        GTEST_SKIP() << why.toStdString();
    RsyslogCollector collector;
    ASSERT_TRUE(collector.start(&why)) << why.toStdString();
    SyslogSettings s;
    s.enabled = true;
    s.host = "127.0.0.1";
    s.port = collector.relpPort();
    ASSERT_EQ(SaveSyslogIni(path(SyslogIniName), s), "");
    auto form = std::make_unique<TForm1>(options(&link));
    form->show();
    link.inject("FAN 1 STOPPED\r\n");
    ASSERT_TRUE(PumpUntil([&] { return collector.count() >= 1; }, 10000));
    ASSERT_EQ(
        form->core().saveAlarmRules({AlarmRule{"FAN", false, false, AlarmSeverity::Minor, false}}),
        "");
    // The rules reach the forwarder's thread through its event loop, a line
    // straight through its queue: the Save is given time to land, as an
    // operator's Save always has before the next line.
    Pump(500);
    link.inject("FAN 2 STOPPED\r\n");
    // By content, not by count: a resend after a slow answer may repeat one.
    const auto alarmsFor = [&](const QString &text) {
        int n = 0;
        for (const CollectedMessage &m : collector.messages())
            n += m.msgid == "ALARM" && m.msg == text;
        return n;
    };
    ASSERT_TRUE(PumpUntil([&] { return alarmsFor("FAN 2 STOPPED") > 0; }, 10000))
        << collector.count();
    EXPECT_EQ(alarmsFor("FAN 1 STOPPED"), 0) << "no rule held yet";
}

TEST_F(SyslogWindowTest, ThePanelStandsOnlyWhileForwardingIsOnAndIsRedWhileThePeerIsDown)
{
    // A port nobody listens on: the forwarder is down from its first try.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    SyslogSettings s;
    s.enabled = true;
    s.host = "127.0.0.1";
    s.port = closed.serverPort();
    closed.close();
    ASSERT_EQ(SaveSyslogIni(path(SyslogIniName), s), "");
    auto form = std::make_unique<TForm1>(options(&link));
    form->show();
    QLabel *panel = nullptr;
    ASSERT_TRUE(PumpUntil(
        [&] {
            panel = form->findChild<QLabel *>("PanelSyslog");
            return panel && panel->styleSheet().contains("#c00000");
        },
        10000))
        << (panel ? panel->text().toStdString() : "no panel");
    EXPECT_TRUE(panel->isVisible());
    EXPECT_FALSE(panel->text().isEmpty());

    // Switched off at a Save: the file says so and the panel goes.
    s.enabled = false;
    EXPECT_EQ(form->core().saveSyslogSettings(s), "");
    EXPECT_FALSE(LoadSyslogIni(path(SyslogIniName)).settings.enabled);
    ASSERT_TRUE(PumpUntil([&] { return panel->isHidden(); }, 5000)) << panel->text().toStdString();
}

TEST(SyslogGroupTest, TheGroupHoldsWhatSyslogIniHoldsAndRefusesOtherLetters)
{
    SyslogGroup g;
    SyslogSettings s;
    s.enabled = true;
    s.host = "logs.example.org";
    s.port = 20514;
    s.transport = SyslogTransport::Tcp;
    s.exchange = "PBX-7";
    s.facility = 19;
    s.enterprise = "4711";
    g.setSettings(s);
    EXPECT_EQ(g.settings(), s);
    EXPECT_EQ(g.refusal(), "");
    // Latin-1 would store "?" or other letters for a Cyrillic name.
    g.EexchangeSyslog->setText(QString::fromUtf8("АТС-7"));
    EXPECT_NE(g.refusal(), "");
    g.EexchangeSyslog->setText("PBX-7");
    g.EportSyslog->setText("port");
    EXPECT_NE(g.refusal(), "");
}

} // namespace
