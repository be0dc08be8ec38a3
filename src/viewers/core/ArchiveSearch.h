#pragma once
// Finding a text in every capture (or log) file of a range of dates: when
// did this alarm first appear, and on which days since.
//
// The files of each day (each month for logs) are read in order, as the
// archive viewer joins them, in fixed-size chunks: memory does not grow with
// the archive. Each line is reported once however often the text occurs in
// it, with its day, its line number in the joined day (0-based, as the
// viewer counts its lines), its time and the line itself. The time is the
// one the day's times record gives the line (hh:mm:ss.zzz); without one,
// the first time of day the line holds (hh:mm:ss or hh:mm). Without "match case" only A to Z are
// folded, as in the viewers' search.

#include "viewers/core/ArchiveFiles.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

struct ArchiveHit {
    QDate date; // the day (the first of the month for a log)
    qint64 line = 0;
    QString time;
    QString text;
};

struct ArchiveSearchResult {
    ArchiveKind kind = ArchiveKind::Capture; // what was searched: the hits are its lines
    QList<ArchiveHit> hits;
    qint64 matchingLines = 0; // all of them, also past the listed limit
    qint64 bytesRead = 0;
    int filesRead = 0;
    QStringList errors; // files that could not be read
};

struct ArchiveSearchOptions {
    ArchiveKind kind = ArchiveKind::Capture;
    QDate from, to;
    QByteArray text; // code page 1251
    bool matchCase = false;
    // Hits kept for the list; lines past it are only counted.
    int maxHits = 10000;
};

ArchiveSearchResult SearchArchive(const QString &programFolder, const ArchiveSearchOptions &o,
                                  const std::function<bool()> &cancelled = {});

// Counts the lines of bytes holding needle (A to Z folded unless matchCase)
// and reports each (line number from 0, line without its end). Lines end
// as the archive window cuts them (LineBreakLength), so a hit's number is
// the line the window shows. Exposed for the benchmark and the tests.
class LineMatcher
{
public:
    LineMatcher(const QByteArray &needle, bool matchCase);
    // Feeds the next piece of one file (or joined day); call finish() at its
    // end. onHit gets the line number and the line.
    void feed(const char *data, qsizetype size,
              const std::function<void(qint64, const QByteArray &)> &onHit);
    void finish(const std::function<void(qint64, const QByteArray &)> &onHit);
    void reset();
    qint64 matchingLines() const { return matches_; }
    // The number of the line the next byte fed belongs to.
    qint64 currentLine() const { return lineNo_; }
    // The line the next byte fed is on, when the bytes to come begin with
    // next[0, n): a CR the pieces so far end in may be a line break of its
    // own or the first half of one that they finish.
    qint64 lineOfNext(const char *next, qsizetype n) const;

private:
    void scan(const char *data, qsizetype size,
              const std::function<void(qint64, const QByteArray &)> &onHit);

    bool foldedEqual(const char *at) const;

    QByteArray needle_;
    bool matchCase_;
    qsizetype anchorOff_ = 0, anchorLen_ = 0;
    QByteArray carry_; // the unsettled tail of the previous piece
    QByteArray folded_;
    qint64 lineNo_ = 0;
    qint64 matches_ = 0;
};
