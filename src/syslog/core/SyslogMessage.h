#pragma once
// Syslog messages (RFC 5424) for the exchange's lines and alarms, and the
// octet-counting frame (RFC 6587) of plain TCP.
//
//   <PRI>1 TIMESTAMP HOSTNAME vexapbx - MSGID [vexa@EN ...] BOM text
//
// One message per completed line (MSGID "LINE", severity informational) and
// one more per line that an alarm rule matches (MSGID "ALARM", severity from
// the rule's). The structured data names the exchange, the capture day and
// the line's number in that day, so a collector can tell a message sent
// again after an outage from a new one; an alarm adds the rule's text and
// severity. Text is turned from code page 1251 into UTF-8; TIMESTAMP is the
// line's arrival time, or "-" when it is not known (a line read back from
// an earlier run's capture file).

#include "alarms/core/AlarmRules.h"

#include <QByteArray>
#include <QDate>

// Where the exchange's records go, as the site set it.
struct SyslogOrigin {
    int facility = 16;   // local0
    QByteArray hostname; // printable US-ASCII, no spaces; "-" when empty
    QByteArray enterprise = "32473";
};

// A completed line as the forwarder sends it.
struct SyslogLine {
    QByteArray text;       // code page 1251, without its line end
    QDate day;             // the capture day it belongs to
    quint64 number = 0;    // 1-based within the day
    qint64 arrivalMs = -1; // ms since the epoch; -1 when not known
};

constexpr int SyslogSeverityInformational = 6;
// Critical -> crit (2), Major -> err (3), Minor -> warning (4), Warning -> notice (5).
int SyslogSeverityOf(AlarmSeverity s);

// Longest text carried in one message (bytes of UTF-8); a longer line is cut
// at a character boundary. Collectors take 8 KiB messages by default.
constexpr int SyslogMaxTextBytes = 7000;

QByteArray SyslogTimestamp(qint64 msecsSinceEpoch);
// A PARAM-VALUE: '"', '\' and ']' escaped with a backslash.
QByteArray SyslogParamValue(const QByteArray &utf8);
// The text as UTF-8 with control characters other than TAB left as they are
// and at most SyslogMaxTextBytes long.
QByteArray SyslogText(const QByteArray &cp1251);

QByteArray SyslogLineMessage(const SyslogOrigin &o, const SyslogLine &line);
QByteArray SyslogAlarmMessage(const SyslogOrigin &o, const SyslogLine &line, const AlarmRule &rule);
// "LEN SP MSG".
QByteArray SyslogOctetFrame(const QByteArray &message);
