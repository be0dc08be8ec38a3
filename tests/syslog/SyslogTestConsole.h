#pragma once
// The console's capture side for the forwarder's tests against a collector:
// the capture file written as the receive path writes it, each line then
// handed to the forwarder; and how a collector's store is counted.
#include "RsyslogCollector.h"

#include "alarms/core/AlarmRules.h"
#include "common/core/Clock.h"
#include "syslog/core/SyslogForwarder.h"
#include "syslog/core/SyslogService.h"
#include "terminal/core/CaptureFiles.h"

#include "PumpUntil.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>

#define SKIP_WITHOUT_RSYSLOG()                                                                     \
    do {                                                                                           \
        QString why;                                                                               \
        if (!RsyslogCollector::available(&why))                                                    \
            GTEST_SKIP() << why.toStdString();                                                     \
    } while (0)

// The console's side: the capture file written as the receive path writes
// it, each line then handed to the forwarder.
struct Console {
    explicit Console(const SyslogSettings &s, SyslogTiming timing = fastTiming())
        : files(dir.path(), clock), service(clock, dir.path())
    {
        files.switchOnForToday();
        service.setTiming(timing);
        QObject::connect(&service, &SyslogService::logLine, [this](const QString &t) { log << t; });
        service.apply(s, rules());
        // The first start takes the capture from that moment on.
        PumpUntil([&] { return service.status().state != SyslogStatus::State::Off; }, 5000);
    }
    static SyslogTiming fastTiming()
    {
        SyslogTiming t;
        t.retryMinMs = 100;
        t.retryMaxMs = 400;
        t.statusMs = 100;
        return t;
    }
    static QList<AlarmRule> rules()
    {
        AlarmRule card{"CARD FAULT", false, false, AlarmSeverity::Critical, true};
        AlarmRule los{"LOS ON", false, false, AlarmSeverity::Minor, true};
        return {card, los};
    }
    void line(const QByteArray &text)
    {
        files.writeCapture(text + "\r\n");
        service.lineCompleted(text, true);
    }
    bool caughtUp(int ms = 20000)
    {
        return PumpUntil(
            [&] {
                return service.status().state == SyslogStatus::State::Open &&
                       service.status().behind == 0;
            },
            ms);
    }
    // The log outlives the service: its last report comes as it stops.
    QStringList log;
    QTemporaryDir dir;
    SystemClock clock;
    CaptureFiles files;
    SyslogService service;
};

inline SyslogSettings settingsFor(quint16 port, SyslogTransport t = SyslogTransport::Relp)
{
    SyslogSettings s;
    s.enabled = true;
    s.host = "127.0.0.1";
    s.port = port;
    s.transport = t;
    s.exchange = "PBX-NORTH";
    return s;
}

// Line number within the day -> how often the collector has it.
inline std::map<quint64, int> lineCounts(const QList<CollectedMessage> &msgs, QList<quint64> *order)
{
    std::map<quint64, int> n;
    for (const CollectedMessage &m : msgs) {
        if (m.msgid != "LINE")
            continue;
        const quint64 line = m.param("line").toULongLong();
        if (n[line]++ == 0 && order)
            *order << line;
    }
    return n;
}

// How often the collector holds each message, by (line number, MSGID); the
// sum of the counts above one is what it holds twice.
struct StoreCounts {
    std::map<std::pair<quint64, QByteArray>, int> each;
    quint64 repeats = 0;
};
inline StoreCounts storeCounts(const QList<CollectedMessage> &msgs)
{
    StoreCounts c;
    for (const CollectedMessage &m : msgs)
        if (c.each[{m.param("line").toULongLong(), m.msgid}]++ > 0)
            ++c.repeats;
    return c;
}
