#pragma once
// The capture files read as the forwarder's queue.
//
// A position is a day and a byte offset into that day's capture file
// (<program folder>/archive/YYYY/MM/DD-MM-YY.CAP). Reading returns the
// completed lines (closed by LF; a CR before it is dropped) from there on.
// At the end of a day's file the reader moves on only once a later day's
// file exists, the console having left the day; it then reads the old file
// once more (lines written just before the console moved on) and takes a
// last line without a line end (cut by a crash) as a line of its own. A day
// with no file is passed over. Today's file is never left.
//
// A file shorter than the position (replaced or cut by someone) is read
// again from its start: lines are sent twice rather than lost.

#include "common/core/Clock.h"
#include "syslog/core/SyslogCheckpoint.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <functional>
#include <utility>

struct CaptureItem {
    QByteArray text;
    QDate day;
    quint64 number = 0;    // 1-based in the day
    CapturePosition after; // the position after the line
};

class CaptureQueue
{
public:
    CaptureQueue(const QString &programFolder, const Clock &clock);

    static QString fileOf(const QString &programFolder, const QDate &d);

    void seek(const CapturePosition &p);
    const CapturePosition &position() const { return pos_; }

    // Up to maxLines lines (fewer when the files hold no more now).
    QList<CaptureItem> read(int maxLines);
    // Lines between the position and the end of the files (a count made in
    // steps: each call reads on from where the last stopped).
    quint64 linesAhead();
    // Whether the position has reached the end of today's file.
    bool atEnd() const { return atEnd_; }
    // Noticed by read(): a file shorter than the position.
    QString takeNotice();
    // Once after a file found shorter than the position: where reading
    // started again (the file's start); invalid otherwise.
    CapturePosition takeReread() { return std::exchange(reread_, CapturePosition{}); }
    // Called when the reader has met the end of a past day's file, before it
    // looks for the next day (tests write there what the console would).
    std::function<void()> atDayEnd;

private:
    bool ensureOpen();
    bool nextDay(CapturePosition &p) const;

    QString folder_;
    const Clock &clock_;
    CapturePosition pos_;
    QFile file_;
    QDate fileDay_;
    bool atEnd_ = false;
    QString notice_;
    CapturePosition reread_;
    // The count of lines ahead: the reader has read readTotal_ lines since
    // the seek, the count has passed scanTotal_ and stands at scan_.
    CapturePosition scan_;
    quint64 scanTotal_ = 0;
    quint64 readTotal_ = 0;
};
