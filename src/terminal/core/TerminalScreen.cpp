#include "terminal/core/TerminalScreen.h"

#include <algorithm>

TerminalScreen::TerminalScreen(QObject *parent) : QObject(parent)
{
    lines_.emplace_back();
    lines_.back().reserve(LineReserve);
}

void TerminalScreen::appendToCurrent(const QByteArray &text)
{
    if (text.isEmpty())
        return;
    lines_.back().append(text);
    touch();
}

void TerminalScreen::appendToCurrent(const char *data, qsizetype size)
{
    if (size <= 0)
        return;
    lines_.back().append(data, size);
    touch();
}

void TerminalScreen::truncateCurrent(int keep)
{
    QByteArray &cur = lines_.back();
    if (keep < 0)
        keep = 0;
    if (keep >= cur.size())
        return;
    cur.truncate(keep);
    touch();
}

void TerminalScreen::newLine()
{
    // A finished line never grows again: give back what the appends reserved.
    // Room for a whole exchange line at once: the line then grows without
    // reallocating as its chunks arrive.
    lines_.emplace_back();
    lines_.back().reserve(LineReserve);
    touch();
}

int TerminalScreen::removeFirst(int n)
{
    n = std::min(n, lineCount() - 1);
    if (n <= 0)
        return 0;
    lines_.erase(lines_.begin(), lines_.begin() + n);
    removed_ += quint64(n);
    touch();
    return n;
}

void TerminalScreen::clear()
{
    removed_ += quint64(lines_.size());
    lines_.clear();
    lines_.emplace_back();
    lines_.back().reserve(LineReserve);
    touch();
}

QByteArray TerminalScreen::tailText(int maxChars) const
{
    if (maxChars <= 0)
        return {};
    // Collect lines from the end until enough characters are covered.
    qsizetype need = maxChars;
    size_t first = lines_.size();
    qsizetype total = 0;
    while (first > 0 && total < need) {
        --first;
        total += lines_[first].size();
        if (first + 1 < lines_.size())
            total += 2; // the CR LF after this line
    }
    QByteArray out;
    out.reserve(total);
    for (size_t i = first; i < lines_.size(); ++i) {
        if (i > first)
            out.append("\r\n", 2);
        out.append(lines_[i]);
    }
    if (out.size() > maxChars)
        out.remove(0, out.size() - maxChars);
    return out;
}
