/*
 * Builds the bytes of a syslog message from a completed line and, for an alarm, from the rule it
 * matched as well. Both message builders join a header, a structured-data element and the
 * converted text, using the same helpers for time, escaping and length. The functions keep no
 * state; framing is a separate last step over the finished message.
 */
#include "syslog/core/SyslogMessage.h"

#include "common/core/Cp1251.h"

#include <QDateTime>
#include <QTimeZone>

int SyslogSeverityOf(AlarmSeverity s)
{
    switch (s) {
    case AlarmSeverity::Critical:
        return 2;
    case AlarmSeverity::Major:
        return 3;
    case AlarmSeverity::Minor:
        return 4;
    case AlarmSeverity::Warning:
        return 5;
    }
    return 3;
}

QByteArray SyslogTimestamp(qint64 ms)
{
    if (ms < 0)
        return "-";
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(ms);
    const int off = t.offsetFromUtc();
    QByteArray s = t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).toLatin1();
    if (off == 0)
        return s + 'Z';
    // The sign is taken off first so that both directions share the arithmetic: an offset of
    // -12600 s gives a = 12600, 12600 / 3600 = 3 and 12600 / 60 % 60 = 30, so "-03:30".
    const int a = off < 0 ? -off : off;
    s += off < 0 ? '-' : '+';
    s += QByteArray::number(a / 3600).rightJustified(2, '0') + ':' +
         QByteArray::number(a / 60 % 60).rightJustified(2, '0');
    return s;
}

QByteArray SyslogParamValue(const QByteArray &utf8)
{
    QByteArray out;
    out.reserve(utf8.size() + 8);
    for (char c : utf8) {
        if (c == '"' || c == '\\' || c == ']')
            out += '\\';
        out += c;
    }
    return out;
}

QByteArray SyslogText(const QByteArray &cp1251)
{
    QByteArray utf8 = DecodeCp1251(cp1251).toUtf8();
    if (utf8.size() > SyslogMaxTextBytes) {
        // The byte at n is the first one cut off. With a two-byte letter at 6999 and 7000 it is a
        // continuation byte, so n drops to 6999 and the whole letter goes.
        qsizetype n = SyslogMaxTextBytes;
        // Back to the first byte of a character.
        while (n > 0 && (uchar(utf8[n]) & 0xC0) == 0x80)
            --n;
        utf8.truncate(n);
    }
    return utf8;
}

namespace
{

QByteArray header(const SyslogOrigin &o, int severity, qint64 ms, const char *msgid)
{
    QByteArray h;
    h.reserve(96);
    // Facility 16 with severity 6 gives 16 * 8 + 6 = 134, so "<134>1 ".
    h += '<' + QByteArray::number(o.facility * 8 + severity) + ">1 ";
    h += SyslogTimestamp(ms) + ' ';
    h += (o.hostname.isEmpty() ? QByteArray("-") : o.hostname) + ' ';
    h += "vexapbx - ";
    h += msgid;
    h += ' ';
    return h;
}

QByteArray lineParams(const SyslogOrigin &o, const SyslogLine &line)
{
    // The element is returned without its closing bracket, so that an alarm can append its own
    // parameters; the caller must add the "]".
    return "[vexa@" + o.enterprise + " exchange=\"" + SyslogParamValue(o.hostname) + "\" day=\"" +
           line.day.toString(Qt::ISODate).toLatin1() + "\" line=\"" +
           QByteArray::number(line.number) + "\"";
}

const char Bom[] = "\xEF\xBB\xBF";

} // namespace

QByteArray SyslogLineMessage(const SyslogOrigin &o, const SyslogLine &line)
{
    return header(o, SyslogSeverityInformational, line.arrivalMs, "LINE") + lineParams(o, line) +
           "] " + Bom + SyslogText(line.text);
}

QByteArray SyslogAlarmMessage(const SyslogOrigin &o, const SyslogLine &line, const AlarmRule &rule)
{
    // The rule's text is cut before it is escaped; the other way round, the cut could part a
    // backslash from its character.
    return header(o, SyslogSeverityOf(rule.severity), line.arrivalMs, "ALARM") +
           lineParams(o, line) + " rule=\"" + SyslogParamValue(SyslogText(rule.text)) +
           "\" severity=\"" + AlarmSeverityName(rule.severity).toLatin1() + "\"] " + Bom +
           SyslogText(line.text);
}

QByteArray SyslogOctetFrame(const QByteArray &message)
{
    return QByteArray::number(message.size()) + ' ' + message;
}
