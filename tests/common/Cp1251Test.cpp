/*
 * Checks the conversion between Windows-1251 bytes and QString in both directions, including what
 * happens to characters the code page lacks.
 */
#include "common/core/Cp1251.h"

#include <gtest/gtest.h>

TEST(Cp1251, EveryByteComesBackUnchanged)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    const QString text = DecodeCp1251(all);
    EXPECT_EQ(text.size(), 256);
    EXPECT_EQ(EncodeCp1251(text), all) << Cp1251ConverterName().toStdString();
}

TEST(Cp1251, MapsCyrillicAndSymbols)
{
    const QString word = QString::fromUtf8("Привет Ёж №5 €");
    // The literal is broken before the 5 because a hex escape takes every hex digit that follows:
    // \xB95 would be read as one escape too large for a char.
    const QByteArray bytes("\xCF\xF0\xE8\xE2\xE5\xF2 \xA8\xE6 \xB9"
                           "5 \x88");
    EXPECT_EQ(EncodeCp1251(word), bytes);
    EXPECT_EQ(DecodeCp1251(bytes), word);
}

TEST(Cp1251, CharactersOutsideTheCodePageBecomeQuestionMarks)
{
    EXPECT_EQ(EncodeCp1251(QString::fromUtf8("aäb")), "a?b");
    // A character outside the basic plane is one character, one "?".
    EXPECT_EQ(EncodeCp1251(QString::fromUtf8("x\U0001F600y")), "x?y");
}
