#pragma once
// The archive text as the archive window holds it: the joined bytes kept
// once, with an index of line starts built in one pass.
//
// A line ends at CR LF, at CR CR LF, at LF or at a lone CR (as the text
// view always split it); the last line runs to the end of the bytes, so a text ending in a line
// break has an empty last line. Every other byte (NUL and 0x1A included)
// stays in its line, one column per byte.
//
// Positions for the search are those of the lines joined by CR LF, as in
// FindInText, so a search over the bytes reports exactly what a search over
// the joined text would.

#include "common/core/LineBreaks.h"
#include "viewers/core/TextSearch.h"

#include <QByteArray>
#include <QList>

class ArchiveText
{
public:
    ArchiveText() { setBytes({}); }
    explicit ArchiveText(const QByteArray &bytes) { setBytes(bytes); }

    void setBytes(const QByteArray &bytes);
    const QByteArray &bytes() const { return bytes_; }

    int lineCount() const { return int(starts_.size()); }
    // The bytes of line i without its line break (no copy: it points into
    // the kept bytes).
    QByteArray line(int i) const;
    int lineLength(int i) const;
    // The longest line, in bytes.
    int longestLine() const { return longest_; }
    // The line holding byte offset off.
    int lineOfOffset(qint64 off) const;

    // Positions in the lines joined by CR LF.
    qint64 joinedSize() const;
    qint64 joinedStart(int i) const;
    // A 0-based joined position as line and column; a position inside a line
    // break counts as the end of that line (as LinePosOf).
    LinePos linePosOf(qint64 pos) const;

    // One press of Find Next, with FindInText's rules and messages.
    FindResult find(const QString &what, bool matchCase, int &searchPos,
                    const QString &ending) const;

private:
    qint64 contentEnd(int i) const;

    QByteArray bytes_;
    QList<qint64> starts_; // byte offset of each line
    // The joined position of a line is its byte offset moved by every line
    // break before it that is not CR LF (LF and lone CR take 1 byte, CR CR
    // LF 3, the join always 2). Kept only where that shift changes, so a
    // capture, all CR LF, needs no entry at all.
    struct Shift {
        int line;     // first line with this shift
        qint64 shift; // joined position minus byte offset
    };
    QList<Shift> shifts_;
    int longest_ = 0;
};
