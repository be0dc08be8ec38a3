/*
 * Pins down small text helpers, largely with tables of inputs and expected results: hexadecimal
 * filtering and reading, two-digit numbers, IPv4 addresses, ports, separated fields and the lines
 * of a text file. The rows for malformed input matter as much as the others, because the helpers
 * differ in strictness: the hexadecimal reader skips a leading blank, while the address and port
 * readers refuse one.
 */
#include "common/core/TextUtils.h"

#include <gtest/gtest.h>

TEST(HexDigitsOnly, KeepsOnlyHexadecimalDigitsInOrder)
{
    EXPECT_EQ(HexDigitsOnly(""), "");
    EXPECT_EQ(HexDigitsOnly(" 30 s"), "30");
    EXPECT_EQ(HexDigitsOnly("2345, 2346 ,77"), "2345234677");
    EXPECT_EQ(HexDigitsOnly("1F-zz g9 aF"), "1F9aF");
    EXPECT_EQ(HexDigitsOnly("\xC0\xE1\xB9"), ""); // Cyrillic letters are not digits
}

TEST(HexToInt, ReadsHexadecimalAndReportsTextsThatAreNotNumbers)
{
    // A false ok does not imply a zero value: "12x" still yields 0x12, the digits before the bad
    // character, while "100000000" needs 33 bits and yields 0.
    struct Case {
        const char *text;
        quint32 value;
        bool ok;
    } cases[] = {
        {"1F", 0x1F, true},     {"ff", 0xFF, true},
        {"2200", 0x2200, true}, {"FFFFFFFF", 0xFFFFFFFF, true},
        {"", 0, false},         {"12x", 0x12, false},
        {" 7", 7, false},       {"100000000", 0, false},
    };
    for (const Case &c : cases) {
        // Starts as the opposite of the expected result, so a call that never sets ok fails the
        // check.
        bool ok = !c.ok;
        EXPECT_EQ(HexToInt(c.text, &ok), c.value) << c.text;
        EXPECT_EQ(ok, c.ok) << c.text;
    }
}

TEST(TwoDigits, PadsWithALeadingZero)
{
    EXPECT_EQ(TwoDigits(0), "00");
    EXPECT_EQ(TwoDigits(7), "07");
    EXPECT_EQ(TwoDigits(10), "10");
    EXPECT_EQ(TwoDigits(99), "99");
}

TEST(IsIPv4Address, AcceptsExactlyFourGroupsOfAtMost255)
{
    // A group is one to three digits with a value up to 255. Leading zeros are fine within that
    // length, so "010" and "04" pass, but "0004" fails for its four digits.
    struct Case {
        const char *text;
        bool expected;
    } cases[] = {
        {"0.0.0.0", true},     {"255.255.255.255", true},
        {"127.0.0.1", true},   {"010.000.1.1", true},
        {"1.2.3.04", true},    {"256.1.1.1", false},
        {"1.2.3.256", false},  {"1.2.3", false},
        {"1.2.3.4.5", false},  {"1..2.3", false},
        {"1.2.3.", false},     {".1.2.3", false},
        {"1234.1.1.1", false}, {"1.2.3.0004", false},
        {" 1.2.3.4", false},   {"1.2.3.4 ", false},
        {"", false},           {"localhost", false},
        {"-1.2.3.4", false},   {"1.2.3.999", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsIPv4Address(c.text), c.expected) << '"' << c.text << '"';
}

TEST(DecimalIPv4, ReadsGroupsAsDecimalNeverOctal)
{
    EXPECT_EQ(DecimalIPv4("010.001.008.009"), (10u << 24) | (1u << 16) | (8u << 8) | 9u);
    EXPECT_EQ(DecimalIPv4("127.0.0.1"), 0x7F000001u);
    EXPECT_FALSE(DecimalIPv4("host.example"));
    EXPECT_FALSE(DecimalIPv4("1.2.3.256"));
    EXPECT_FALSE(DecimalIPv4("1.2.3.4.5"));
}

TEST(DecimalPort, AcceptsOnlyDecimal1To65535)
{
    // value_or(0) turns a missing result into 0, which is no valid port here, so one column serves
    // both outcomes.
    const struct {
        const char *text;
        quint16 port; // 0: no port
    } ports[] = {{"23", 23},   {"023", 23}, {"65535", 65535}, {"1", 1},     {"0", 0},
                 {"65536", 0}, {"", 0},     {"23 ", 0},       {" 23", 0},   {"0x17", 0},
                 {"1F", 0},    {"-23", 0},  {"telnet", 0},    {"999999", 0}};
    for (const auto &p : ports)
        EXPECT_EQ(DecimalPort(p.text).value_or(0), p.port) << '"' << p.text << '"';
}

TEST(ExtractFields, CutsFieldsClosedBySeparators)
{
    // first counts from 1 and number is how many fields to take. The separators between the fields
    // stay and the closing one is dropped: fields 2 and 3 of "a^bb^ccc^" give "bb^ccc". Starting
    // past the last field or taking none gives an empty text.
    struct Case {
        const char *text;
        int first;
        int number;
        const char *expected;
    } cases[] = {
        {"a^bb^ccc^", 2, 1, "bb"},
        {"a^bb^ccc^", 1, 2, "a^bb"},
        {"a^bb^ccc^", 1, 3, "a^bb^ccc"},
        {"a^bb^ccc^", 2, 2, "bb^ccc"},
        {"a^bb^ccc^", 3, 1, "ccc"},
        {"a^bb^ccc^", 4, 1, ""},
        {"a^bb^ccc^", 1, 0, ""},
        // The last field without its separator loses its last character.
        {"a^bc", 2, 1, "b"},
        // A separator that never occurs: the whole text less its last character.
        {"abc", 1, 1, "ab"},
        {"abc", 2, 1, ""},
        {"", 1, 1, ""},
        // Two separators in a row: an empty field between them.
        {"AB^^CD^", 1, 1, "AB"},
        {"AB^^CD^", 2, 1, ""},
        {"AB^^CD^", 3, 1, "CD"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ExtractFields(c.text, c.first, c.number, '^'), c.expected)
            << c.text << " " << c.first << "+" << c.number;
}

TEST(TextFileLines, SplitsAtLineFeedsAndDropsTheCarriageReturnBeforeThem)
{
    struct Case {
        const char *text;
        QList<QByteArray> lines;
    };
    // A line feed at the end closes the last line and does not open another, so "a\r\nb\r\n" has
    // two lines; empty lines before it are kept.
    const Case cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb", {"a", "b"}},
        {"\r\n\r\nx", {"", "", "x"}},
        {"a\rb\r\r\n", {"a\rb\r"}}, // only the CR right before the LF goes
    };
    for (const Case &c : cases)
        EXPECT_EQ(TextFileLines(c.text), c.lines) << c.text;
}
