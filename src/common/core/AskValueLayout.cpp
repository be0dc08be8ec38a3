/*
 * Computes the value dialog's rectangles from the font's average character size. The prompt comes
 * first, the edit field is placed below it and the buttons below that, so a taller prompt pushes
 * everything down.
 */
#include "common/core/AskValueLayout.h"

#include <cstdlib>
#include <limits>

int MulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    // The product of two 32-bit numbers fits in 64 bits. Half the divisor is added to the
    // magnitudes and the sign put back last: 50 * 7 / 4 is (350 + 2) / 4 = 88, and -50 gives -88.
    const long long p = static_cast<long long>(a) * b;
    const long long half = std::llabs(static_cast<long long>(c)) / 2;
    const bool negative = (p < 0) != (c < 0);
    const long long q = (std::llabs(p) + half) / std::llabs(static_cast<long long>(c));
    const long long r = negative ? -q : q;
    if (r > std::numeric_limits<int>::max() || r < std::numeric_limits<int>::min())
        return -1;
    return int(r);
}

AverageChar AverageCharFromText(int textWidth, int textHeight)
{
    return {textWidth / 52, textHeight};
}

int AskValuePromptWidth(AverageChar ch)
{
    return MulDiv(164, ch.width, 4);
}

AskValueGeometry AskValueLayout(AverageChar ch, int promptHeight, int editHeight)
{
    const int w = ch.width;
    const int h = ch.height;
    AskValueGeometry g;
    g.clientWidth = MulDiv(180, w, 4);
    g.prompt = QRect(MulDiv(8, w, 4), MulDiv(8, h, 8), AskValuePromptWidth(ch), promptHeight);
    g.edit =
        QRect(g.prompt.left(), g.prompt.top() + promptHeight + 5, MulDiv(164, w, 4), editHeight);
    const int buttonWidth = MulDiv(50, w, 4);
    const int buttonHeight = MulDiv(14, h, 8);
    // The gaps of 5, 15 and 13 are plain pixels and do not grow with the font.
    const int buttonTop = g.edit.top() + editHeight + 15;
    g.ok = QRect(MulDiv(38, w, 4), buttonTop, buttonWidth, buttonHeight);
    g.cancel = QRect(MulDiv(92, w, 4), buttonTop, buttonWidth, buttonHeight);
    g.clientHeight = g.cancel.top() + g.cancel.height() + 13;
    return g;
}
