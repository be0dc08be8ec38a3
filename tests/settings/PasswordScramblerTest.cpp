#include "settings/core/PasswordScrambler.h"

#include <QSet>
#include <gtest/gtest.h>

// Setings.str files already written must stay readable: the table is fixed.
TEST(ScrambleText, GivesTheSameDigitsAsEver)
{
    EXPECT_EQ(ScrambleText("secret"), "4FF46CB5035F");
    EXPECT_EQ(ScrambleText("a"), "5D");
    EXPECT_EQ(UnscrambleText("0DA33CF3"), "1234");
}

TEST(ScrambleText, EmptyStaysEmpty)
{
    EXPECT_EQ(ScrambleText(""), "");
    EXPECT_EQ(UnscrambleText(""), "");
}

TEST(ScrambleText, TheThirteenthCharacterUsesTheFirstCharactersTableByte)
{
    const QByteArray s = ScrambleText(QByteArray(13, 'A'));
    ASSERT_EQ(s.size(), 26);
    EXPECT_EQ(s.mid(0, 2), s.mid(24, 2));
    // The twelve positions before use twelve different bytes.
    QSet<QByteArray> pairs;
    for (int k = 0; k < 12; ++k)
        pairs.insert(s.mid(2 * k, 2));
    EXPECT_EQ(pairs.size(), 12);
    EXPECT_EQ(s, "7DD04E86276AA539F25CE81B7D");
}

TEST(ScrambleText, EveryByteSurvivesTheRoundTrip)
{
    QByteArray all;
    for (int b = 255; b >= 1; --b)
        all.append(char(b));
    all.append('\0');
    const QByteArray s = ScrambleText(all);
    EXPECT_EQ(s.size(), 2 * all.size());
    for (char c : s)
        EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'));
    EXPECT_EQ(UnscrambleText(s), all);
}

TEST(UnscrambleText, ToleratesHandEditedText)
{
    // Lower-case digits decode, wrongly, without complaint.
    const QByteArray lower = ScrambleText("secret").toLower();
    ASSERT_NE(lower, ScrambleText("secret"));
    const QByteArray wrong = UnscrambleText(lower);
    EXPECT_EQ(wrong.size(), 6);
    EXPECT_NE(wrong, "secret");
    // A final unpaired digit is ignored.
    EXPECT_EQ(UnscrambleText(ScrambleText("secret") + "7"), "secret");
    EXPECT_EQ(UnscrambleText("7"), "");
    // Characters that are no digits at all still give one byte per pair.
    EXPECT_EQ(UnscrambleText("/^ \xFF").size(), 2);
}
