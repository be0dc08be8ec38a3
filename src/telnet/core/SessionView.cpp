/*
 * Keeps the session text as lines of bytes and decides which of them incoming text is added to.
 * Received chunks are filtered and cut at line feeds, and the pieces go into the line at
 * sessionLine_. The operations that add text or lines finish with trim() and then changed(), so
 * listeners see the text already within its bounds. bytes_ counts only the text in the lines,
 * without line breaks, and must follow each change to them.
 */
#include "telnet/core/SessionView.h"

#include <array>

namespace
{

// Bytes that are shown: 2..7, 9, 11, 12, 14..255. LF is handled apart;
// 0, 1, 8 and 13 are dropped.
constexpr std::array<bool, 256> shownBytes()
{
    std::array<bool, 256> t{};
    for (int b = 0; b < 256; ++b)
        t[size_t(b)] = (b >= 2 && b <= 7) || b == 9 || b == 11 || b == 12 || b >= 14;
    return t;
}
constexpr std::array<bool, 256> Shown = shownBytes();

} // namespace

// Starts with no lines at all; clear() gives the view an empty first line for text to go into.
SessionView::SessionView(QObject *parent) : QObject(parent) {}

QByteArray SessionView::text() const
{
    QByteArray out;
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (i > 0)
            out += "\r\n";
        out += lines_[i];
    }
    return out;
}

void SessionView::appendToSession(const char *data, qsizetype size)
{
    // The session line is looked up again on each pass because newLineAtEnd() moves it. With
    // 65,530 bytes in the line and 10 arriving, 6 fill it up to 65,536 and the other 4 start a new
    // line.
    while (size > 0) {
        if (sessionLine_ < 0 || sessionLine_ >= lineCount())
            return;
        QByteArray &l = lines_[size_t(sessionLine_)];
        const qsizetype room = MaxLineBytes - l.size();
        if (room <= 0) {
            newLineAtEnd();
            continue;
        }
        const qsizetype n = qMin(room, size);
        l.append(data, n);
        bytes_ += n;
        data += n;
        size -= n;
    }
}

void SessionView::newLineAtEnd()
{
    lines_.emplace_back();
    sessionLine_ = lineCount() - 1;
}

void SessionView::showReceived(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    // The cut stops at the start of the line and never reaches the one before. The chunk still
    // runs through the loop below, so its shown bytes are added afterwards: backspace, blank,
    // backspace on "abcd" removes three characters and adds a blank, leaving "a ".
    if (bytes[0] == '\b' && sessionLine_ >= 0 && sessionLine_ < lineCount()) {
        QByteArray &l = lines_[size_t(sessionLine_)];
        const qsizetype n = qMin(l.size(), bytes.size());
        l.chop(n);
        bytes_ -= n;
    }
    // Runs of shown bytes go in at once; "pending" is the text since the
    // last line feed, which joins the session line at the next LF or at the
    // end of the chunk.
    QByteArray pending;
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        qsizetype run = i;
        while (run < n && Shown[p[run]])
            ++run;
        if (run > i)
            pending.append(reinterpret_cast<const char *>(p + i), run - i);
        if (run >= n)
            break;
        if (p[run] == '\n') {
            appendToSession(pending.constData(), pending.size());
            pending.clear();
            newLineAtEnd();
        }
        // Steps over the byte that ended the run. For a dropped byte pending is kept, so "ab", CR,
        // "cd" joins up as "abcd".
        i = run + 1;
    }
    appendToSession(pending.constData(), pending.size());
    trim();
    emit changed();
}

void SessionView::appendBlock(const QByteArray &caption)
{
    lines_.emplace_back();
    lines_.push_back(caption);
    lines_.emplace_back();
    bytes_ += caption.size();
    trim();
    emit changed();
}

void SessionView::enterTyped()
{
    // The new line goes to the end, but the session line moves down just one. After appendBlock()
    // that is the block's first empty line, not the new one.
    lines_.emplace_back();
    ++sessionLine_;
    trim();
    emit changed();
}

void SessionView::stepSessionLine()
{
    ++sessionLine_;
    while (sessionLine_ >= lineCount())
        lines_.emplace_back();
    trim();
    emit changed();
}

void SessionView::clear()
{
    removed_ += lines_.size();
    lines_.clear();
    lines_.emplace_back();
    sessionLine_ = 0;
    bytes_ = 0;
    emit changed();
}

void SessionView::trim()
{
    // Never past the session line: its text stays where SessionLine says.
    int n = 0;
    if (lineCount() > MaxLines)
        n = qMin(lineCount() - MaxLines + TrimStep, sessionLine_);
    qint64 freed = 0;
    for (int i = 0; i < n; ++i)
        freed += lines_[size_t(i)].size();
    // Carries on from the lines already counted, so both limits are met with one erase.
    while (bytes_ - freed > MaxBytes && n < sessionLine_)
        freed += lines_[size_t(n++)].size();
    if (n <= 0)
        return;
    lines_.erase(lines_.begin(), lines_.begin() + n);
    sessionLine_ -= n;
    removed_ += quint64(n);
    bytes_ -= freed;
}
