#include "viewers/core/ArchiveTimes.h"

#include "common/core/LineBreaks.h"

#include <QFile>

#include <QRegularExpression>

namespace
{

// The line of the joined text that holds the capture file's first byte, and
// the capture's lines from there (lineCount: the text's, or -1).
std::pair<qint64, qint64> placeOf(const QByteArray &text, qint64 captureOffset, qint64 lineCount)
{
    // A line break cut by the join (the copy's CR, the capture's LF) ends
    // the line before: the capture's first line break ends it.
    const qint64 first = CountLineBreaksBefore(text.constData(), text.size(), captureOffset);
    const qint64 lines = lineCount >= 0 ? lineCount - first
                                        : CountLineBreaks(text.constData() + captureOffset,
                                                          text.size() - captureOffset);
    return {first, lines};
}

} // namespace

ArchiveTimes ArchiveTimes::load(const QString &programFolder, const QDate &date,
                                const QByteArray &text, qint64 captureOffset, qint64 lineCount)
{
    return place(readRecord(programFolder, date), text, captureOffset, lineCount);
}

QByteArray ArchiveTimes::readRecord(const QString &programFolder, const QDate &date)
{
    // A missing, unreadable or too large record: lines without times.
    return LineTimes::readRecord(programFolder, date);
}

ArchiveTimes ArchiveTimes::place(QByteArray record, const QByteArray &text, qint64 captureOffset,
                                 qint64 lineCount)
{
    ArchiveTimes t;
    if (captureOffset < 0 || captureOffset > text.size() || record.isEmpty())
        return t;
    const auto [first, lines] = placeOf(text, captureOffset, lineCount);
    t.firstLine_ = first;
    t.table_ = LineTimesOnDemand(std::move(record), lines);
    return t;
}

std::optional<qint32> ParseTimeOfDay(const QString &text)
{
    static const QRegularExpression re(
        QStringLiteral("^\\s*(\\d{1,2})(?::(\\d{2})(?::(\\d{2})(?:[.,](\\d{1,3}))?)?)?\\s*$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const int h = m.captured(1).toInt();
    const int mi = m.captured(2).isEmpty() ? 0 : m.captured(2).toInt();
    const int s = m.captured(3).isEmpty() ? 0 : m.captured(3).toInt();
    const QString frac = m.captured(4);
    const int ms = frac.isEmpty() ? 0 : (frac + QStringLiteral("00")).left(3).toInt();
    if (h > 23 || mi > 59 || s > 59)
        return std::nullopt;
    return ((h * 60 + mi) * 60 + s) * 1000 + ms;
}
