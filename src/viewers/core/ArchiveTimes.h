#pragma once
// The times of an opened archive day's lines, from the day's times record.
// The record numbers the lines of the day's own capture file; when other
// files of the day (a kept copy, DD-MM-YY.BAK) are joined before it, its
// lines start further down the joined text, and only they have times.
// A log, a day without a record or a damaged record: lines without times.

#include "common/core/LineTimes.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <optional>

class ArchiveTimes
{
public:
    ArchiveTimes() = default;
    // text: the joined day; captureOffset: where the day's capture file
    // begins in it (-1: not among the files); lineCount: the text's lines,
    // or at least as many, when the caller knows them (-1: count here).
    static ArchiveTimes load(const QString &programFolder, const QDate &date,
                             const QByteArray &text, qint64 captureOffset, qint64 lineCount = -1);
    // The same in two steps (the archive window): the day's record read
    // before the text, and then placed on the joined text, which gives what
    // load gives. The record is read as its lines are asked for.
    static QByteArray readRecord(const QString &programFolder, const QDate &date);
    static ArchiveTimes place(QByteArray record, const QByteArray &text, qint64 captureOffset,
                              qint64 lineCount = -1);

    // The time of a line of the joined text, ms after midnight, or -1.
    qint32 at(qint64 line) const { return table_.at(line - firstLine_); }
    bool isEmpty() const { return table_.isEmpty(); }
    // The first line whose time is at or after ms; -1 when none.
    qint64 firstAtOrAfter(qint32 ms) const
    {
        const qint64 i = table_.firstAtOrAfter(ms);
        return i < 0 ? -1 : i + firstLine_;
    }
    qint64 firstLine() const { return firstLine_; }

    // Parts of the record read so far, and in all (for the tests).
    qsizetype partsRead() const { return table_.partsRead(); }
    qsizetype parts() const { return table_.parts(); }

private:
    LineTimesOnDemand table_;
    qint64 firstLine_ = 0;
};

// A time of day as the operator types it: H, H:MM, H:MM:SS or H:MM:SS.mmm
// (blanks around it allowed); nothing for anything else.
std::optional<qint32> ParseTimeOfDay(const QString &text);
