#pragma once
// The times record of a capture day: for every line of the day's capture
// file, the time of day, to the millisecond, at which its last byte arrived.
// The capture file stays byte for byte what the exchange sent; the times lie
// beside it in a tree of their own,
//   <program folder>/times/YYYY/MM/DD-MM-YY.TIM
// where no viewer joins them into the day's text.
//
// Lines are numbered from 0 as the archive window counts the capture file's
// lines (LineBreaks.h). The record is a stream of entries, appended as the
// capture file is written:
//   "VXT2"                 the start of a new file (a reader skips it)
//   00-7F                  the next line, b ms after the line before
//   80-BF c1               the next line, 128 + ((b & 3F) << 7 | c1) ms after
//   C0-DF c1 c2            the next line, 8320 + ((b & 1F) << 14 | c1 << 7 | c2)
//   FE l1..l5 t1..t4 k1 k2 an anchor: line l arrived at t ms after midnight;
//                          k is a 14-bit check of the nine bytes before it
//   FD s1 s2 s3            a seal: s is the low 21 bits of the CRC-32 of the
//                          run it closes
// where every c, l, t, k and s byte carries 7 bits (00-7F, first byte the
// most significant). A run is the entries since the last seal (or the
// header). A run that begins with an anchor is checked by its own bytes; a
// run that goes on from the run before is checked together with where that
// run ended (line l and time t, nine bytes as in an anchor), so a run lost
// whole cannot shift the next onto other lines. Every append ends with a
// seal, and an anchor always begins a run.
//
// A reader takes the times of a run only when its seal holds. No byte of 80
// or above ever stands inside an entry, so after damage (a byte flipped,
// added or lost, a torn write) it finds its way back at the next anchor whose
// check holds; the lines of the damaged run and of the runs up to that anchor
// have no time. A sealed anchor carries the time the clock gave, also when
// it is earlier than the lines before it (the clock set back, the hour
// repeated in autumn: times are local time of day), and the lines after it
// take their times from it. A line named twice takes the later time in file
// order. A record that begins "VXT1" (the first form, whose steps carried no
// check) reads as no times; a writer starts it over.
//
// A writer anchors the first line it writes after opening (numbered from the
// capture file's own line count, so a restart, a kill or a lost write never
// moves later times onto other lines), every AnchorEvery lines, and wherever
// a time does not follow as a delta (the clock stepped back, a gap of more
// than MaxDeltaMs). A line given no time (None) is passed over and the next
// time anchors. Each append is one write, made right after the capture
// file's, in the same pass of the receive path but as a write of its own: a
// console killed between the two loses the times of that one write's lines
// (the lines of one burst, at most the last second), and no later time.
//
// On a flood the record takes about a byte a line (lines of one burst share
// its arrival time) and four bytes a write; a quiet day six or seven bytes a
// line.

#include <QByteArray>
#include <QDate>
#include <QFile>
#include <QString>
#include <QTime>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace LineTimes
{
// A line without a time.
constexpr qint32 None = -1;
constexpr qint32 DayMs = 86400000;
constexpr int AnchorEvery = 1024;
constexpr qint32 MaxDeltaMs = 8320 + (1 << 19) - 1;
constexpr char Magic[] = "VXT2";
constexpr char OldMagic[] = "VXT1";
constexpr int AnchorSize = 12;
constexpr int SealSize = 4;

// <program folder>/times/YYYY/MM and DD-MM-YY.TIM (the folder without a
// closing "/").
QString folder(const QString &programFolder, const QDate &date);
QString fileName(const QDate &date);
QString path(const QString &programFolder, const QDate &date);

// The entries, for the writer and the tests.
void appendDelta(QByteArray &out, qint32 deltaMs);
void appendAnchor(QByteArray &out, qint64 line, qint32 ms);
// Closes the run that began at runStart in out; lastLine and lastMs are where
// the run before it ended (ignored when the run begins with an anchor).
void appendSeal(QByteArray &out, qsizetype runStart, qint64 lastLine, qint32 lastMs);

// The CRC-32 the seals carry (the common one: reflected 0xEDB88320, as
// zlib's crc32 computes it), continuing from crc (0 to begin).
quint32 crc32(quint32 crc, const unsigned char *p, qsizetype n);

// HH:MM:SS.mmm; empty for None.
QString text(qint32 ms);

// What the day's files allow its record: the lines its capture file can
// hold (a line takes one byte at least), and the bytes a record of the
// day's lines can take (each line at most an anchor and a seal, twice over
// for writes torn and written again). A damaged or hostile record beyond
// them gives no time and costs no memory.
struct Bounds {
    qint64 lines = 0;
    qint64 bytes = 0;
};
Bounds boundsOf(const QString &programFolder, const QDate &date);
// Says on stderr, once for each record, why its times are not shown.
void tellOnce(const QString &recordPath, const QString &why);
// The day's record, read whole when it is within its bounds; empty when
// missing, unreadable or too large (said once).
QByteArray readRecord(const QString &programFolder, const QDate &date);
} // namespace LineTimes

// Reads the entries of a record in file order. Lines come out a sealed run
// at a time, and only runs whose seal holds.
class LineTimesDecoder
{
public:
    LineTimesDecoder(const char *data, qsizetype size);
    explicit LineTimesDecoder(const QByteArray &bytes)
        : LineTimesDecoder(bytes.constData(), bytes.size())
    {
    }
    // A part of a record that begins at an anchor (no header).
    struct Part {
    };
    LineTimesDecoder(const char *data, qsizetype size, Part);

    // The next line named and its time; false at the end.
    bool next(qint64 &line, qint32 &ms);
    // Every entry from here on, sink(line, ms) for each.
    template <class Sink> void forEach(Sink &&sink)
    {
        for (;;) {
            for (size_t i = taken_; i < run_.size(); ++i)
                sink(runFirst_ + qint64(i), run_[i]);
            taken_ = run_.size();
            if (!nextRun())
                return;
        }
    }
    // Bytes skipped as damage so far.
    qint64 damagedBytes() const { return damaged_; }

    static constexpr qint64 MaxLine = (qint64(1) << 35) - 1;

    // Whether a valid anchor begins at pos of the size bytes at p, and
    // where it puts its line.
    static bool anchorAt(const unsigned char *p, qsizetype size, qsizetype pos, qint64 &line,
                         qint32 &ms);

private:
    bool nextRun();
    void resync();

    const unsigned char *p_;
    qsizetype size_;
    qsizetype pos_ = 0;
    bool synced_ = false;
    qint64 line_ = 0; // the line after the last sealed run
    qint32 ms_ = 0;   // and the time of that run's last line
    qint64 damaged_ = 0;
    // The run read last, from runFirst_ on; taken_ of them handed out.
    std::vector<qint32> run_;
    qint64 runFirst_ = 0;
    size_t taken_ = 0;
};

// The times of a day's lines, held as one number a line.
class LineTimesTable
{
public:
    LineTimesTable() = default;
    // Lines from lineLimit on are left out (a damaged or hostile record
    // cannot make the table larger than the capture it belongs to).
    static LineTimesTable fromBytes(const QByteArray &record, qint64 lineLimit);
    // The same, with seen(line) for each line named from lineLimit on.
    static LineTimesTable fromBytesSeeing(const QByteArray &record, qint64 lineLimit,
                                          const std::function<void(qint64)> &seen);
    // The day's record; a missing file gives an empty table and no error.
    // Bounded by the day's capture file too (LineTimes::boundsOf): a record
    // too large for it, or naming lines it cannot hold, gives those no time
    // (said once on stderr).
    static LineTimesTable load(const QString &programFolder, const QDate &date, qint64 lineLimit,
                               QString *error = nullptr);

    qint32 at(qint64 line) const
    {
        return line >= 0 && line < size_ ? ms_.get()[line] - 1 : LineTimes::None;
    }
    bool isEmpty() const { return size_ == 0; }
    qint64 size() const { return size_; }
    // The first line from `from` on whose time is at or after ms; -1 when
    // none: the first in file order, also where times step back (a clock
    // set back). Lines without a time are passed over.
    qint64 firstAtOrAfter(qint32 ms, qint64 from = 0) const;

private:
    // Each line's time plus one, 0 for a line without one: the table is
    // taken zeroed from the system, and the pages of lines never named are
    // never touched (the table is sized by the record, before its lines are
    // known). Filled once, then only read, so copies share it.
    std::shared_ptr<qint32> ms_;
    qint64 size_ = 0;
};

// The times of a day's lines, read from the record as they are asked for, so
// that a window showing a few lines of a long day does not wait for the
// whole record (the archive window's first paint). Gives what
// LineTimesTable::fromBytes(record, lineLimit) gives, line for line.
//
// Why that holds: the reader stops at every anchor whose check holds
// (no byte of 80 or above stands inside an entry or a seal), and what it
// reads from there on does not depend on what came before. So the record falls apart
// at its valid anchors into parts read one by one in file order, and a part
// names no line before its anchor's. A line's time is final once every part
// up to the last one whose anchor is at or before the line has been read;
// the parts after it cannot name the line.
//
// Copies share what has been read. Not for two threads at once.
class LineTimesOnDemand
{
public:
    LineTimesOnDemand() = default;
    LineTimesOnDemand(QByteArray record, qint64 lineLimit);

    qint32 at(qint64 line) const;
    // These two read the whole record.
    bool isEmpty() const;
    qint64 firstAtOrAfter(qint32 ms, qint64 from = 0) const;
    // Parts of the record read so far, and in all (for the tests).
    qsizetype partsRead() const;
    qsizetype parts() const;

private:
    struct State;
    void readUpTo(qsizetype part) const;
    std::shared_ptr<State> s_;
};

// The time line `line` of the capture day arrived (for readers of a single
// line, such as a forwarder); nothing when the record does not know it.
std::optional<QTime> LineTimeOf(const QString &programFolder, const QDate &date, qint64 line);

// Appends a day's times, one write per call, as the capture file is written.
class LineTimesWriter
{
public:
    LineTimesWriter() = default;
    ~LineTimesWriter() { close(); }
    LineTimesWriter(const LineTimesWriter &) = delete;
    LineTimesWriter &operator=(const LineTimesWriter &) = delete;

    // Opens (creates, with its folders) the record at path for appending;
    // the day's capture file already holds captureLines lines, and the next
    // time written is that line's. Empty on success, else the failure.
    QString open(const QString &path, qint64 captureLines);
    void close();
    bool isOpen() const { return file_.isOpen(); }
    QString fileName() const { return file_.fileName(); }
    // The line the next time belongs to.
    qint64 nextLine() const { return next_; }

    // count lines reached the capture file without times: the next time
    // anchors past them.
    void skip(qint64 count);
    // The times of the next count lines, in one write. A failed write leaves
    // its lines without times; the next append anchors again.
    QString append(const qint32 *ms, qsizetype count);

private:
    QFile file_;
    qint64 next_ = 0;
    qint32 prev_ = LineTimes::None;
    int sinceAnchor_ = 0;
    QByteArray out_;
};
