/*
 * Turns alarm records into caret-separated text lines and back. Encoding builds the time and its
 * mark in a stack buffer, then appends severity and text to the caller's array. Decoding checks
 * each line by itself, so a damaged one costs only its own record. Reading a day and counting
 * unacknowledged alarms both go through that decoder, which keeps file order.
 */
#include "alarms/core/AlarmJournal.h"

#include "common/core/ArchiveLayout.h"
#include "common/core/TextUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cctype>

namespace
{
constexpr qint64 MaxJournalBytes = 64 * 1024 * 1024;
}

QString AlarmJournalPath(const QString &programFolder, const QDate &date)
{
    return ArchiveLayout::alarmRecordPath(programFolder, date);
}

void AppendAlarmJournalRecord(QByteArray &out, const AlarmJournalRecord &r)
{
    // Without the allocations of a formatted time: it runs for every alarm
    // of a flood.
    const int hms[3] = {r.time.hour(), r.time.minute(), r.time.second()};
    // The longest stamp fits: 8 for the time, 1 for the mark, 19 for the largest qint64 and 1 for
    // the caret make 29.
    char stamp[32];
    int n = 0;
    for (int k = 0; k < 3; ++k) {
        if (k > 0)
            stamp[n++] = ':';
        stamp[n++] = char('0' + hms[k] / 10);
        stamp[n++] = char('0' + hms[k] % 10);
    }
    if (!r.captured)
        stamp[n++] = '-';
    else if (r.arrivalTimed || r.captureLine >= 0)
        stamp[n++] = '@';
    if (r.captured && r.captureLine >= 0) {
        char digits[20];
        int d = 0;
        for (qint64 v = r.captureLine; d == 0 || v > 0; v /= 10)
            digits[d++] = char('0' + v % 10);
        while (d > 0)
            stamp[n++] = digits[--d];
    }
    stamp[n++] = '^';
    out.append(stamp, n);
    out.append(AlarmSeverityLatin1(r.severity));
    out.append('^');
    out.append(r.line);
    out.append("^\r\n", 3);
}

QByteArray EncodeAlarmJournalRecord(const AlarmJournalRecord &r)
{
    QByteArray out;
    AppendAlarmJournalRecord(out, r);
    return out;
}

QByteArray EncodeAlarmJournalAcknowledgement(const QTime &time)
{
    return time.toString(QStringLiteral("HH:mm:ss")).toLatin1() + "^Acknowledged^^\r\n";
}

AlarmJournalUnacknowledged UnacknowledgedInAlarmJournal(const QByteArray &file)
{
    AlarmJournalUnacknowledged u;
    qsizetype from = 0;
    for (qsizetype at = file.indexOf("^Acknowledged^^"); at >= 0;
         at = file.indexOf("^Acknowledged^^", at + 1)) {
        const qsizetype start = file.lastIndexOf('\n', at) + 1;
        // An alarm whose own text holds the same words has its severity before them too, so more
        // than 8 bytes, and does not reset the count.
        if (at - start == 8) // only a time before it: the line is one
            from = at;
    }
    // The slice starts at the acknowledgement's caret, leaving an empty time that the decoder
    // rejects, so it is not counted.
    for (const AlarmJournalRecord &r : DecodeAlarmJournal(from > 0 ? file.mid(from) : file)) {
        if (u.count == 0 || r.severity < u.worst)
            u.worst = r.severity;
        ++u.count;
    }
    return u;
}

QList<AlarmJournalRecord> DecodeAlarmJournal(const QByteArray &file)
{
    QList<AlarmJournalRecord> out;
    for (const QByteArray &l : TextFileLines(file)) {
        const qsizetype a = l.indexOf('^');
        const qsizetype b = a < 0 ? -1 : l.indexOf('^', a + 1);
        // The closing caret must be a third one: "12:00:00^Major^" has b = 14 and size 15, under
        // 16, and is dropped, while an empty text passes.
        if (b < 0 || !l.endsWith('^') || l.size() < b + 2)
            continue;
        AlarmJournalRecord r;
        QByteArray time = l.left(a);
        if (time.endsWith('-')) {
            r.captured = false;
            time.chop(1);
        } else if (const qsizetype at = time.indexOf('@'); at >= 0) {
            r.arrivalTimed = true;
            if (at + 1 < time.size()) {
                bool ok = false;
                r.captureLine = time.mid(at + 1).toLongLong(&ok);
                // toLongLong also takes a sign or leading blanks, hence the digit test: "@+5" is
                // refused.
                if (!ok || r.captureLine < 0 || !std::isdigit(uchar(time[at + 1])))
                    continue;
            }
            time.truncate(at);
        }

        r.time = QTime::fromString(QString::fromLatin1(time), QStringLiteral("HH:mm:ss"));
        if (!r.time.isValid() || !AlarmSeverityFromName(l.mid(a + 1, b - a - 1), &r.severity))
            continue;
        r.line = l.mid(b + 1, l.size() - b - 2);
        out << r;
    }
    return out;
}

QList<AlarmJournalRecord> ReadAlarmJournal(const QString &programFolder, const QDate &date,
                                           QString *error)
{
    QFile f(AlarmJournalPath(programFolder, date));
    if (!f.exists())
        return {};
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Cannot read %1: %2")
                         .arg(QDir::toNativeSeparators(f.fileName()), f.errorString());
        return {};
    }
    // Bytes past the limit are not read, so the latest records of a larger file are left out.
    return DecodeAlarmJournal(f.read(MaxJournalBytes));
}
