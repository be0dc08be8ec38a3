#pragma once
// The arrival times of the terminal screen's completed lines, kept beside
// the screen by absolute line number (TerminalScreen::removedLines() plus
// the index), so the head can be trimmed or the screen cleared without the
// times moving onto other lines. One number a line; what has left the head
// is dropped as new lines come.

#include "common/core/LineTimes.h"

#include <deque>

class ScreenLineTimes
{
public:
    // Line number `line` completed at ms after midnight; lines before
    // firstKept have left the screen.
    void add(quint64 line, qint32 ms, quint64 firstKept)
    {
        if (ms_.empty() || line != base_ + ms_.size()) {
            ms_.clear();
            base_ = line;
        }
        ms_.push_back(ms);
        while (base_ < firstKept && !ms_.empty()) {
            ms_.pop_front();
            ++base_;
        }
    }
    qint32 at(quint64 line) const
    {
        return line >= base_ && line - base_ < ms_.size() ? ms_[size_t(line - base_)]
                                                          : LineTimes::None;
    }

private:
    std::deque<qint32> ms_;
    quint64 base_ = 0;
};
