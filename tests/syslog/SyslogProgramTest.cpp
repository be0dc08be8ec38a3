// The whole console as a program (offscreen, on the simulated exchange over
// a pseudo-terminal) forwarding a flood to a real rsyslog, killed with
// SIGKILL in the middle and started again: every line of its capture file
// reaches the collector.
#include "PbxSim.h"
#include "PumpUntil.h"
#include "RsyslogCollector.h"

#include "settings/core/SettingsWords.h"
#include "syslog/core/CaptureQueue.h"
#include "syslog/core/SyslogCheckpoint.h"
#include "syslog/core/SyslogForwarder.h"
#include "syslog/core/SyslogSettings.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>

namespace
{

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(SyslogProgramTest, TheConsoleKilledDuringAFloodAndStartedAgainForwardsEveryLine)
{
    QString why;
    if (!RsyslogCollector::available(&why))
        GTEST_SKIP() << why.toStdString();
    RsyslogCollector collector;
    ASSERT_TRUE(collector.start(&why)) << why.toStdString();
    QTemporaryDir program, work, runtime;
    const QString exe = program.filePath("vexapbx");
    ASSERT_TRUE(QFile::copy(VEXAPBX_PROGRAM, exe));
    QFile::setPermissions(exe, QFile::permissions(exe) | QFileDevice::ExeOwner);
    SettingsWords w;
    w.set(SettingsWords::Speed, 7);
    QFile ini(work.filePath("Setings.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(w.toBytes());
    ini.close();
    QFile cos(work.filePath("cos.dat"));
    ASSERT_TRUE(cos.open(QIODevice::WriteOnly));
    cos.write("1234\t3534\r\n");
    cos.close();
    SyslogSettings s;
    s.enabled = true;
    s.host = "127.0.0.1";
    s.port = collector.relpPort();
    s.exchange = "PBX-PROGRAM";
    ASSERT_EQ(SaveSyslogIni(work.filePath(SyslogIniName), s), "");
    // From the first line of today's capture on (a first start would begin
    // at its end).
    {
        CheckpointFile cp;
        SyslogCheckpoint c;
        bool found = false;
        ASSERT_EQ(cp.open(SyslogForwarder::checkpointPath(program.path()), &c, &found), "");
        c.acked = c.sent = CapturePosition{QDate::currentDate(), 0, 0};
        ASSERT_EQ(cp.store(c), "");
    }
    PbxSim sim;
    ASSERT_TRUE(sim.start({"--flood", "3", "--bps", "400000"})) << sim.errorText().toStdString();

    auto launch = [&](QProcess &p) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_RUNTIME_DIR", runtime.path());
        env.insert("VEXAPBX_PORTS", sim.devicePath());
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(work.path());
        p.setProgram(exe);
        p.start();
        return p.waitForStarted(5000);
    };
    const QString capture = CaptureQueue::fileOf(program.path(), QDate::currentDate());
    QProcess first;
    ASSERT_TRUE(launch(first));
    ASSERT_TRUE(PumpUntil([&] { return collector.count() >= 5000; }, 30000))
        << collector.count() << first.readAllStandardError().toStdString();
    ::kill(pid_t(first.processId()), SIGKILL);
    ASSERT_TRUE(first.waitForFinished(5000));
    const qsizetype atKill = readAll(capture).count('\n');

    const qint64 restartedMs = QDateTime::currentMSecsSinceEpoch();
    QProcess again;
    ASSERT_TRUE(launch(again));
    // Until the flood has ended and the collector has every captured line.
    quint64 lines = 0;
    QSet<quint64> seen;
    const bool all = PumpUntil(
        [&] {
            lines = quint64(readAll(capture).count('\n'));
            seen.clear();
            for (const CollectedMessage &m : collector.messages())
                if (m.msgid == "LINE")
                    seen.insert(m.param("line").toULongLong());
            return sim.lines().join().contains("FLOOD END") || sim.waitForLine("FLOOD END", 1)
                       ? quint64(seen.size()) >= lines && lines > quint64(atKill)
                       : false;
        },
        90000);
    again.terminate();
    again.waitForFinished(10000);
    ASSERT_TRUE(all) << seen.size() << " of " << lines << " captured lines at the collector";
    for (quint64 n = 1; n <= lines; ++n)
        ASSERT_TRUE(seen.contains(n)) << "line " << n << " of the capture file is missing";
    // Lines captured before the kill and sent after the restart take their
    // times from the line-times record: a message without a time would carry
    // the collector's time of receipt, after the restart.
    int late = 0;
    for (const CollectedMessage &m : collector.messages()) {
        if (m.param("line").toLongLong() > atKill)
            continue;
        const qint64 t = QDateTime::fromString(QString::fromLatin1(m.timestamp), Qt::ISODateWithMs)
                             .toMSecsSinceEpoch();
        late += t >= restartedMs;
    }
    EXPECT_EQ(late, 0) << "lines captured before the kill stamped after the restart";
    std::printf("console killed at %lld captured lines; %llu lines captured in all, all at the "
                "collector\n",
                (long long)atKill, (unsigned long long)lines);
}

} // namespace
