#pragma once
// How the console's readers cut text into lines: a line ends at CR LF, at
// CR CR LF, at LF or at a lone CR (as the archive window has always split
// it). The archive window, the archive search and the times record count
// lines by this one rule, so a line number means the same line to each.

#include <QtGlobal>

// The length (1, 2 or 3) of the line break that begins with the CR or LF at
// b[pos], among the n bytes at b. When more bytes are to come (more), a CR
// too near the end to tell gives 0.
inline int LineBreakLength(const char *b, qint64 n, qint64 pos, bool more = false)
{
    if (b[pos] != '\r')
        return 1;
    if (pos + 1 >= n)
        return more ? 0 : 1;
    if (b[pos + 1] == '\n')
        return 2;
    if (b[pos + 1] != '\r')
        return 1;
    if (pos + 2 >= n)
        return more ? 0 : 1;
    return b[pos + 2] == '\n' ? 3 : 1;
}

// The number of line breaks among the n bytes at b: the lines a text ending
// in a line break holds (a text without a final line end has one line more,
// still open).
qint64 CountLineBreaks(const char *b, qint64 n);

// The line breaks among the n bytes at b that end before b[end]: the number
// of the line b[end] is on. A CR just before end is told by the bytes after
// it, as in the whole text (a kept copy joined before the day's capture file
// may end in the CR of a CR LF or CR CR LF that the capture's first bytes
// finish).
qint64 CountLineBreaksBefore(const char *b, qint64 n, qint64 end);
