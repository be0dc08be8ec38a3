#include "alarms/core/AlarmDay.h"

#include "common/core/LineBreaks.h"
#include "viewers/core/ArchiveFiles.h"
#include "viewers/core/ArchiveText.h"
#include "viewers/core/ArchiveTimes.h"

#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <limits>
#include <vector>

QString AlarmDayLineText(const AlarmDayRow &row)
{
    if (row.archiveLine >= 0)
        return QString::number(row.archiveLine + 1);
    return row.captured ? QString() : QStringLiteral("not captured");
}

QList<AlarmDayRow> AlarmDayRows(const QByteArray &capture, AlarmMatcher &matcher,
                                const QList<AlarmJournalRecord> &records, qint64 captureFirstLine,
                                const std::function<qint32(int line)> &lineMs)
{
    struct Hit {
        int line;
        AlarmSeverity severity;
        QByteArray text;
    };
    QList<Hit> hits;
    const ArchiveText text(capture);
    const int lineCount = text.lineCount();
    const auto lineText = [&text](int i) {
        const auto l = text.line(i);
        return QByteArray(l.constData(), l.size());
    };
    if (!matcher.isEmpty()) {
        for (int i = 0; i < lineCount; ++i) {
            const auto line = text.line(i);
            const int rule = matcher.match(line);
            if (rule >= 0)
                hits << Hit{i, matcher.rules()[rule].severity,
                            QByteArray(line.constData(), line.size())};
        }
    }

    // A line goes with one record at most, and a record that finds no line
    // of its own takes none: it can never push the others along.
    std::vector<char> taken(size_t(lineCount), 0);
    QList<int> lineOf(records.size(), -1);
    QHash<QByteArray, QList<int>> byText; // every line of the day, by its text
    const auto linesOfText = [&](const QByteArray &t) -> const QList<int> * {
        if (byText.isEmpty()) // once, and only for a day that needs it
            for (int i = 0; i < lineCount; ++i)
                byText[lineText(i)] << i;
        const auto it = byText.constFind(t);
        return it == byText.constEnd() ? nullptr : &*it;
    };

    // Records that name their line: that line, when it still holds the text.
    for (qsizetype i = 0; i < records.size(); ++i) {
        const AlarmJournalRecord &r = records[i];
        if (!r.captured || r.captureLine < 0 || captureFirstLine < 0)
            continue;
        const qint64 at = captureFirstLine + r.captureLine;
        if (at < lineCount && !taken[size_t(at)] && text.line(int(at)) == r.line) {
            lineOf[i] = int(at);
            taken[size_t(at)] = 1;
        }
    }
    // Records of lines held on the screen (the line was written later, its
    // place not known then): the line of the same text that arrived in the
    // same second, the first that no record has.
    QHash<QByteArray, QList<int>> hitsByText;
    for (qsizetype i = 0; i < records.size(); ++i) {
        const AlarmJournalRecord &r = records[i];
        if (!r.captured || r.captureLine >= 0 || !r.arrivalTimed || !lineMs)
            continue;
        if (hitsByText.isEmpty())
            for (const Hit &h : hits)
                hitsByText[h.text] << h.line;
        const int second = r.time.msecsSinceStartOfDay() / 1000;
        const auto sameSecond = [&](const QList<int> *lines) {
            if (lines)
                for (int l : *lines)
                    if (const qint32 ms = lineMs(l);
                        !taken[size_t(l)] && ms >= 0 && ms / 1000 == second)
                        return l;
            return -1;
        };
        const auto it = hitsByText.constFind(r.line);
        int found = sameSecond(it == hitsByText.constEnd() ? nullptr : &*it);
        if (found < 0) // no rule matches it now
            found = sameSecond(linesOfText(r.line));
        if (found >= 0) {
            lineOf[i] = found;
            taken[size_t(found)] = 1;
        }
    }
    // Records of older files: in order, the next line of the same text after
    // the last one paired.
    qsizetype next = 0;
    int after = 0; // the first capture line after the last one given to a record
    for (qsizetype i = 0; i < records.size(); ++i) {
        const AlarmJournalRecord &r = records[i];
        if (!r.captured || r.arrivalTimed)
            continue;
        qsizetype k = next;
        while (k < hits.size() && (hits[k].text != r.line || taken[size_t(hits[k].line)]))
            ++k;
        int found = -1;
        if (k < hits.size()) {
            found = hits[k].line;
            next = k + 1;
        } else if (const QList<int> *lines = linesOfText(r.line)) {
            // No rule matches it now: its line by its text.
            for (auto at = std::lower_bound(lines->begin(), lines->end(), after);
                 at != lines->end(); ++at)
                if (!taken[size_t(*at)]) {
                    found = *at;
                    break;
                }
        }
        if (found >= 0) {
            lineOf[i] = found;
            taken[size_t(found)] = 1;
            after = found + 1;
        }
    }

    // Oldest first, reversed at the end: a matching line that no record has
    // (rules that changed, a record that was lost) is listed without a time
    // before the first record whose line comes after it.
    QList<AlarmDayRow> rows;
    rows.reserve(records.size() + hits.size());
    qsizetype h = 0;
    const auto unrecordedBefore = [&](qint64 line) {
        for (; h < hits.size() && hits[h].line < line; ++h)
            if (!taken[size_t(hits[h].line)])
                rows << AlarmDayRow{QTime(), hits[h].severity, hits[h].text, hits[h].line};
    };
    for (qsizetype i = 0; i < records.size(); ++i) {
        const AlarmJournalRecord &r = records[i];
        if (lineOf[i] >= 0)
            unrecordedBefore(lineOf[i]);
        rows << AlarmDayRow{r.time, r.severity, r.line, lineOf[i], r.captured};
    }
    unrecordedBefore(std::numeric_limits<qint64>::max());
    std::reverse(rows.begin(), rows.end());
    return rows;
}

QString AlarmDayFilesBefore(const QString &programFolder, const QDate &date)
{
    const ArchiveTarget t = ArchiveTargetFor(programFolder, ArchiveKind::Capture, date);
    QString out;
    for (const QString &f : ArchiveMatches(t.folder, t.baseName)) {
        const QFileInfo fi(f);
        if (fi.fileName() == t.shownName)
            return out;
        out += fi.fileName() + QLatin1Char('\t') + QString::number(fi.size()) + QLatin1Char('\n');
    }
    return out + QLatin1Char('-'); // the console's file is not there (yet)
}

AlarmDayList LoadAlarmDay(const QString &programFolder, const QDate &date, AlarmMatcher &matcher)
{
    AlarmDayList out;
    // Before the read: a file that changes while it is read differs at the
    // next look.
    out.filesBefore = AlarmDayFilesBefore(programFolder, date);
    const ArchiveOpenResult opened = OpenArchive(programFolder, ArchiveKind::Capture, date, {});
    out.captureFound = opened.outcome != ArchiveOpenResult::NoFile;
    if (opened.outcome == ArchiveOpenResult::Failed)
        out.error = opened.error;
    QString err;
    const QList<AlarmJournalRecord> records = ReadAlarmJournal(programFolder, date, &err);
    if (out.error.isEmpty())
        out.error = err;
    if (opened.outcome == ArchiveOpenResult::NoFile)
        out.captureFirstLine = 0; // the console's file, once written, is the day's only one
    else if (opened.outcome == ArchiveOpenResult::Opened && opened.captureOffset >= 0 &&
             opened.captureOffset <= opened.text.size())
        out.captureFirstLine = CountLineBreaksBefore(opened.text.constData(), opened.text.size(),
                                                     opened.captureOffset);
    // The times record knows each captured line's time; the alarm records
    // stay the source for lines it does not know. The list shows and
    // matches whole seconds, as the alarm records keep them.
    const ArchiveTimes times =
        ArchiveTimes::load(programFolder, date, opened.text, opened.captureOffset);
    out.rows = AlarmDayRows(opened.text, matcher, records,
                            opened.outcome == ArchiveOpenResult::Opened ? out.captureFirstLine : -1,
                            [&times](int line) { return times.isEmpty() ? -1 : times.at(line); });
    if (!times.isEmpty())
        for (AlarmDayRow &row : out.rows)
            if (const qint32 ms = times.at(row.archiveLine); row.archiveLine >= 0 && ms >= 0)
                row.time = QTime::fromMSecsSinceStartOfDay(ms - ms % 1000);
    return out;
}
