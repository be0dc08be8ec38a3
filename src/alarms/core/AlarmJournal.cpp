#include "alarms/core/AlarmJournal.h"

#include "common/core/ArchiveLayout.h"
#include "common/core/TextUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace
{
constexpr qint64 MaxJournalBytes = 64 * 1024 * 1024;
}

QString AlarmJournalPath(const QString &programFolder, const QDate &date)
{
    return ArchiveLayout::alarmRecordPath(programFolder, date);
}

QByteArray EncodeAlarmJournalRecord(const AlarmJournalRecord &r)
{
    return r.time.toString(QStringLiteral("HH:mm:ss")).toLatin1() + '^' +
           AlarmSeverityName(r.severity).toLatin1() + '^' + r.line + "^\r\n";
}

QList<AlarmJournalRecord> DecodeAlarmJournal(const QByteArray &file)
{
    QList<AlarmJournalRecord> out;
    for (const QByteArray &l : TextFileLines(file)) {
        const qsizetype a = l.indexOf('^');
        const qsizetype b = a < 0 ? -1 : l.indexOf('^', a + 1);
        if (b < 0 || !l.endsWith('^') || l.size() < b + 2)
            continue;
        AlarmJournalRecord r;
        r.time = QTime::fromString(QString::fromLatin1(l.left(a)), QStringLiteral("HH:mm:ss"));
        if (!r.time.isValid() || !AlarmSeverityFromName(l.mid(a + 1, b - a - 1), &r.severity))
            continue;
        r.line = l.mid(b + 1, l.size() - b - 2);
        out << r;
    }
    return out;
}

QString AppendAlarmJournal(const QString &programFolder, const QDate &date,
                           const AlarmJournalRecord &r)
{
    const QString path = AlarmJournalPath(programFolder, date);
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    const QByteArray bytes = EncodeAlarmJournalRecord(r);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append) || f.write(bytes) != bytes.size())
        return QStringLiteral("Cannot write %1: %2")
            .arg(QDir::toNativeSeparators(path), f.errorString());
    return {};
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
    return DecodeAlarmJournal(f.read(MaxJournalBytes));
}
