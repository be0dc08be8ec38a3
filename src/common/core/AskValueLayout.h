#pragma once
// Geometry of the value dialog. Every size derives from the average
// character width and height of the dialog's font, in quarter-character
// (horizontal) and eighth-character (vertical) units, so the dialog looks the
// same at any font size. Kept apart from the widgets so the arithmetic can be
// checked exactly.

#include <QRect>

// a * b / c rounded to the nearest integer, halves away from zero; -1 when c
// is 0 or the result does not fit in 32 bits (the classic MulDiv contract).
int MulDiv(int a, int b, int c);

// Width = the 52-letter text's width / 52 (integer division), height = its height.
struct AverageChar {
    int width = 0;
    int height = 0;
};
AverageChar AverageCharFromText(int textWidth, int textHeight);

struct AskValueGeometry {
    int clientWidth = 0;
    int clientHeight = 0;
    QRect prompt;
    QRect edit;
    QRect ok;
    QRect cancel;
};

// promptHeight: the height the wrapped prompt takes at prompt.width();
// editHeight: the edit field's height in its font.
AskValueGeometry AskValueLayout(AverageChar ch, int promptHeight, int editHeight);
// Width available to the prompt before it wraps.
int AskValuePromptWidth(AverageChar ch);
