/*
 * Checks the arithmetic that places a prompt, an edit and two buttons in a dialog, without opening
 * a window. The average character size comes from measured text, and MulDiv scales the layout by
 * it, in quarters of the width and eighths of the height. Rounding therefore shows up directly in
 * the expected pixels.
 */
#include "common/core/AskValueLayout.h"

#include <climits>
#include <gtest/gtest.h>

TEST(MulDiv, RoundsToNearestWithHalvesAwayFromZero)
{
    // 3*5/-2 is -7.5 and goes to -8. A zero divisor or a result too large for an int gives -1,
    // while INT_MAX*2/2 is right because only the product overflows an int.
    struct Case {
        int a, b, c, expected;
    } cases[] = {
        {180, 7, 4, 315}, {50, 7, 4, 88},      {14, 13, 8, 23},          {8, 13, 8, 13},
        {1, 1, 2, 1},     {-1, 1, 2, -1},      {3, 5, -2, -8},           {1, 1, 3, 0},
        {5, 5, 0, -1},    {INT_MAX, 2, 1, -1}, {INT_MAX, 2, 2, INT_MAX},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << "*" << c.b << "/" << c.c;
}

TEST(AverageChar, WidthIsTheWholeFiftySecondPart)
{
    // 571/52 is 10.98 and still gives 10: the width is cut off, not rounded.
    EXPECT_EQ(AverageCharFromText(520, 16).width, 10);
    EXPECT_EQ(AverageCharFromText(571, 16).width, 10);
    EXPECT_EQ(AverageCharFromText(572, 16).width, 11);
    EXPECT_EQ(AverageCharFromText(520, 16).height, 16);
}

TEST(AskValueLayout, PlacesEverythingInCharacterUnits)
{
    // w = 6, h = 13, a one-line prompt 13 high and an edit 21 high.
    const AskValueGeometry g = AskValueLayout({6, 13}, 13, 21);
    EXPECT_EQ(g.clientWidth, 270);
    EXPECT_EQ(g.prompt, QRect(12, 13, 246, 13));
    EXPECT_EQ(g.edit, QRect(12, 31, 246, 21));
    EXPECT_EQ(g.ok, QRect(57, 67, 75, 23));
    EXPECT_EQ(g.cancel, QRect(138, 67, 75, 23));
    EXPECT_EQ(g.clientHeight, 103);
}

TEST(AskValueLayout, ATallerPromptPushesTheRestDown)
{
    // w = 7, h = 16: 180*7/4 = 315, 50*7/4 = 87.5 rounds to 88.
    const AskValueGeometry one = AskValueLayout({7, 16}, 16, 24);
    const AskValueGeometry three = AskValueLayout({7, 16}, 48, 24);
    EXPECT_EQ(one.clientWidth, 315);
    EXPECT_EQ(one.ok.width(), 88);
    EXPECT_EQ(one.ok.left(), 67); // 38*7/4 = 66.5
    EXPECT_EQ(one.cancel.left(), 161);
    EXPECT_EQ(one.edit.top(), 16 + 16 + 5);
    // The prompt is 48 high instead of 16, and the whole 32 passes to the edit and the client
    // height.
    EXPECT_EQ(three.edit.top() - one.edit.top(), 32);
    EXPECT_EQ(three.clientHeight - one.clientHeight, 32);
    EXPECT_EQ(one.clientHeight, one.edit.top() + 24 + 15 + 28 + 13);
}
