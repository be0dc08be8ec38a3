#include "alarms/core/AlarmDay.h"

#include "common/core/LineBreaks.h"
#include "viewers/core/ArchiveFiles.h"
#include "viewers/core/ArchiveText.h"
#include "viewers/core/ArchiveTimes.h"

#include <QHash>
#include <algorithm>

QString AlarmDayLineText(const AlarmDayRow &row)
{
    if (row.archiveLine >= 0)
        return QString::number(row.archiveLine + 1);
    return row.captured ? QString() : QStringLiteral("not captured");
}

QList<AlarmDayRow> AlarmDayRows(const QByteArray &capture, AlarmMatcher &matcher,
                                const QList<AlarmJournalRecord> &records)
{
    struct Hit {
        int line;
        AlarmSeverity severity;
        QByteArray text;
    };
    QList<Hit> hits;
    const ArchiveText text(capture);
    if (!matcher.isEmpty()) {
        for (int i = 0; i < text.lineCount(); ++i) {
            const QByteArray line = text.line(i);
            const int rule = matcher.match(line);
            if (rule >= 0)
                hits << Hit{i, matcher.rules()[rule].severity,
                            QByteArray(line.constData(), line.size())};
        }
    }

    QList<AlarmDayRow> rows; // oldest first, reversed at the end
    qsizetype next = 0;
    int after = 0; // the first capture line after the last one given to a record
    QHash<QByteArray, QList<int>> byText;
    for (const AlarmJournalRecord &r : records) {
        if (!r.captured) { // its line is not in the file: no line of it is this one's
            rows << AlarmDayRow{r.time, r.severity, r.line, -1, false};
            continue;
        }
        qsizetype k = next;
        while (k < hits.size() && hits[k].text != r.line)
            ++k;
        if (k == hits.size()) {
            // No rule matches it now: its line by its text.
            if (byText.isEmpty()) // once, and only for a day that needs it
                for (int i = 0; i < text.lineCount(); ++i)
                    byText[QByteArray(text.line(i).constData(), text.line(i).size())] << i;
            int found = -1;
            if (const auto it = byText.constFind(r.line); it != byText.constEnd()) {
                const auto at = std::lower_bound(it->begin(), it->end(), after);
                if (at != it->end())
                    found = *at;
            }
            if (found >= 0)
                after = found + 1;
            rows << AlarmDayRow{r.time, r.severity, r.line, found};
            continue;
        }
        after = hits[k].line + 1;
        for (; next < k; ++next)
            rows << AlarmDayRow{QTime(), hits[next].severity, hits[next].text, hits[next].line};
        rows << AlarmDayRow{r.time, r.severity, hits[k].text, hits[k].line};
        next = k + 1;
    }
    for (; next < hits.size(); ++next)
        rows << AlarmDayRow{QTime(), hits[next].severity, hits[next].text, hits[next].line};
    std::reverse(rows.begin(), rows.end());
    return rows;
}

AlarmDayList LoadAlarmDay(const QString &programFolder, const QDate &date, AlarmMatcher &matcher)
{
    AlarmDayList out;
    const ArchiveOpenResult opened = OpenArchive(programFolder, ArchiveKind::Capture, date, {});
    out.captureFound = opened.outcome != ArchiveOpenResult::NoFile;
    if (opened.outcome == ArchiveOpenResult::Failed)
        out.error = opened.error;
    QString err;
    const QList<AlarmJournalRecord> records = ReadAlarmJournal(programFolder, date, &err);
    if (out.error.isEmpty())
        out.error = err;
    out.rows = AlarmDayRows(opened.text, matcher, records);
    // The times record knows each captured line's time; the alarm records
    // stay the source for lines it does not know. The list shows and
    // matches whole seconds, as the alarm records keep them.
    const ArchiveTimes times =
        ArchiveTimes::load(programFolder, date, opened.text, opened.captureOffset);
    if (opened.outcome == ArchiveOpenResult::NoFile)
        out.captureFirstLine = 0; // the console's file, once written, is the day's only one
    else if (opened.outcome == ArchiveOpenResult::Opened && opened.captureOffset >= 0 &&
             opened.captureOffset <= opened.text.size())
        out.captureFirstLine = CountLineBreaksBefore(opened.text.constData(), opened.text.size(),
                                                     opened.captureOffset);
    if (!times.isEmpty())
        for (AlarmDayRow &row : out.rows)
            if (const qint32 ms = times.at(row.archiveLine); row.archiveLine >= 0 && ms >= 0)
                row.time = QTime::fromMSecsSinceStartOfDay(ms - ms % 1000);
    return out;
}
