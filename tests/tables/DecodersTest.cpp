// The six decoders and the digit-analysis walk, on the exchange's examples
// and on the sample tables of the simulated exchange.

#include "QtPrinters.h"
#include "TablesFixture.h"
#include "tables/core/SendTables.h"
#include "tables/core/T6251Decoder.h"
#include "tables/core/TrunkGroupTables.h"

#include <gtest/gtest.h>

namespace
{

// Feeds raw table bytes to the decoders and compares the strings they give letter for letter, so
// even a changed blank fails. Bytes are built on the spot to test a single field, or taken from
// the sample tables, by table index, where the links between sub-tables matter. Trunk group names
// are a separate input, and some cases pass null or a short list to fix the fallback text. The
// walker tests carry one walker through a series of clicks, so the order of their steps matters.
TrunkGroupNames SampleNames()
{
    TrunkGroupNames names;
    names.loadFromText(TablesFixture::ClassDat());
    return names;
}

// A table of 64 sub-tables of 16 entries, 3 bytes each, all zero but for entry e of sub-table s.
// The code is an entry's first byte and the identifier its third. For s = 5 and e = 3 they go to
// 48 * 5 + 9 = 249 and to 251. With e above 15 they would land in another sub-table.
QByteArray T6251With(int s, int e, quint8 code, quint8 identifier)
{
    QByteArray t(3072, 0);
    t[48 * s + 3 * e] = char(code);
    t[48 * s + 3 * e + 2] = char(identifier);
    return t;
}

} // namespace

// The code decides how the identifier is shown: 0x0A reads "0A" under 0x02, and 0x12 gives nothing
// under 0x47. High bits are not part of the number, so 0x43 gives 3 and 0xC5 gives 5. Without
// names, or without a line for the group, the name is empty and not "Free", and the blank after
// the bracket stays.
TEST(T6251Decoder, CodeTypesAndIdentifiers)
{
    const TrunkGroupNames names = SampleNames();
    TrunkGroupNames shortFile;
    shortFile.loadFromText("a\r\nb\r\n");
    struct Case {
        quint8 code, identifier;
        const TrunkGroupNames *names;
        const char *text, *ident;
    };
    const Case cases[] = {
        {0x20, 0x07, &names, "Non Completed Code", "7"},
        {0x0B, 0x43, &names, "CO Trunk Processing", "(3) North"},
        {0x0C, 0x45, &names, "TIE Line Digit Needed", "(5) Free"},
        {0x0B, 0x43, nullptr, "CO Trunk Processing", "(3) "},
        {0x0B, 0x43, &shortFile, "CO Trunk Processing", "(3) "},
        {0x82, 0xC5, &names, "Network Ident. Tone - Non Compl. Code", "5"},
        {0x02, 0x0A, &names, "Attendent Processing", "0A"},
        {0x3C, 0x41, &names, "Meet Me Conference", "1"},
        {0x47, 0x12, &names, "Fault Man s Ring Back", ""},
        {0x68, 0x00, &names, "Reset Faciliti", ""},
        {0x99, 0x12, &names, "Code Type = 99", ""},
        {0x00, 0x00, &names, "Not Used", ""},
    };
    for (const Case &c : cases) {
        const T6251::Entry e{c.code, c.identifier};
        EXPECT_EQ(T6251::CodeText(c.code), QString(c.text)) << int(c.code);
        EXPECT_EQ(T6251::IdentifierText(e, c.names), QString(c.ident)) << int(c.code);
    }
    const QList<T6251::Row> rows = T6251::SubTableRows(T6251With(5, 3, 0x20, 0x07), 5, &names);
    ASSERT_EQ(rows.size(), 16);
    EXPECT_EQ(rows[3].digit, "3");
    EXPECT_EQ(rows[3].code, "20");
    EXPECT_EQ(rows[14].digit, "*");
    EXPECT_EQ(rows[15].digit, "#");
    EXPECT_EQ(rows[10].digit, "A");
}

// Sub-table 20 has an entry that leads back to itself, so it stands in its own list beside 0.
TEST(T6251Decoder, UsedByListsEachLeaderOnceAndSelfLoops)
{
    const QByteArray t = TablesFixture::Bytes(0);
    EXPECT_EQ(T6251::UsedBy(t, 7), QList<int>{5});
    EXPECT_EQ(T6251::UsedBy(t, 5), QList<int>{0}); // two entries of 0 lead there
    EXPECT_EQ(T6251::UsedBy(t, 20), (QList<int>{0, 20}));
    EXPECT_TRUE(T6251::UsedBy(t, 63).isEmpty());
}

TEST(T6251Walker, FollowsThePathAndStepsBack)
{
    const QByteArray t = TablesFixture::Bytes(0);
    const TrunkGroupNames names = SampleNames();
    T6251Walker w;
    w.open();
    EXPECT_EQ(w.beginFrom(), "Begin from : 0");
    // Rows count from 1 here, since row 0 holds no digit: digit 1 is row 2 and # is row 16, one
    // more than the index in SubTableRows().
    ASSERT_TRUE(w.doubleClick(t, 2, &names)); // digit 1 -> 12
    EXPECT_EQ(w.subTable(), 12);
    EXPECT_EQ(w.pathText(), "1");
    ASSERT_TRUE(w.doubleClick(t, 16, &names)); // digit # -> trunk group 2
    EXPECT_EQ(w.pathText(), "1# -> CO Trunk Processing (2) South");
    EXPECT_TRUE(w.ended());
    EXPECT_FALSE(w.doubleClick(t, 2, &names)); // an ended path takes no step
    ASSERT_TRUE(w.back());
    EXPECT_EQ(w.pathText(), "1");
    EXPECT_FALSE(w.ended());
    EXPECT_EQ(w.subTable(), 12);
    ASSERT_TRUE(w.back());
    EXPECT_EQ(w.pathText(), "");
    EXPECT_EQ(w.subTable(), 0);
    EXPECT_FALSE(w.back());

    // Outside the 16 data rows nothing happens.
    EXPECT_FALSE(w.doubleClick(t, 0, &names));
    EXPECT_FALSE(w.doubleClick(t, 17, &names));

    // Operator changes wrap and restart the path.
    w.operatorChange(-1);
    // The argument is the number wanted, not a step: -1 becomes 63 and 64 becomes 0.
    EXPECT_EQ(w.subTable(), 63);
    EXPECT_EQ(w.beginFrom(), "Begin from: 63");
    w.operatorChange(64);
    EXPECT_EQ(w.subTable(), 0);
}

// Digit 0 of sub-table 20 leads to 20 again, so such a walk has no end of its own; doubleClick()
// must refuse once the history is full.
TEST(T6251Walker, ASelfLoopStopsAtTheHistoryLimit)
{
    const QByteArray t = TablesFixture::Bytes(0);
    T6251Walker w;
    w.operatorChange(20);
    int steps = 0;
    // The bound of 100 keeps the test from hanging should doubleClick() go on accepting steps.
    while (w.doubleClick(t, 1, nullptr) && steps < 100)
        ++steps;
    EXPECT_EQ(steps, T6251Walker::MaxSteps);
    EXPECT_EQ(w.depth(), T6251Walker::MaxSteps);
    EXPECT_EQ(w.pathText(), QString(T6251Walker::MaxSteps, '0'));
    // Back still works from the full history.
    for (int i = 0; i < T6251Walker::MaxSteps; ++i)
        ASSERT_TRUE(w.back());
    EXPECT_EQ(w.subTable(), 20);
    EXPECT_EQ(w.pathText(), "");
}

// A row takes two bytes, so row 2 sits at bytes 4 and 5. A first byte of 0xFF means no alternate
// and blanks the other fields; otherwise 0x83 gives "T/P Call" and group 3. The high half of the
// second byte gives the send table, but not always as its own value: 3 shows as 3, 14 as 15 and 15
// as 16.
TEST(T5731Decoder, Rows)
{
    const TrunkGroupNames names = SampleNames();
    struct Case {
        quint8 a, b;
        const TrunkGroupNames *names;
        T5731::Row row;
    };
    const Case cases[] = {
        {0x83, 0x31, &names, {"(3) North", "T/P Call", "3", "Yes"}},
        {0xFF, 0x31, &names, {"No Alternate", "", "", ""}},
        {0x05, 0xF0, &names, {"(5) Free", "Normal", "16", "No"}},
        {0x05, 0xE1, nullptr, {"(5) ", "Normal", "15", "Yes"}},
    };
    for (const Case &c : cases) {
        QByteArray t(128, 0);
        t[4] = char(c.a);
        t[5] = char(c.b);
        const T5731::Row r = T5731::Decode(t, 2, c.names);
        EXPECT_EQ(r.alternate, c.row.alternate);
        EXPECT_EQ(r.seizeMode, c.row.seizeMode);
        EXPECT_EQ(r.sendTable, c.row.sendTable);
        EXPECT_EQ(r.arnc, c.row.arnc);
    }
}

// The ticked flags include both ends, 0 and 79, and the border at 63 and 64, where the list passes
// from trunk groups to fixed texts.
TEST(T6101Decoder, ClassFlagsAndTheList)
{
    const auto flags = T6101::ClassFlags(TablesFixture::Bytes(2), 1);
    QList<int> ticked;
    for (int i = 0; i < T6101::Flags; ++i)
        if (flags[size_t(i)])
            ticked << i;
    EXPECT_EQ(ticked, (QList<int>{0, 63, 64, 70, 79}));

    const QList<QString> items = T6101::ClassListItems(SampleNames());
    ASSERT_EQ(items.size(), 80);
    EXPECT_EQ(items[3], "Group 3 -> North");
    EXPECT_EQ(items[5], "Group 5 -> Free");
    EXPECT_EQ(items[64], "Toll Access Allowed");
    EXPECT_EQ(items[70], "Transfered CO Trunk Allowed");
    EXPECT_EQ(items[79], "Not Used");
}

TEST(SendTables, T5691T5781AndT6271Rows)
{
    EXPECT_EQ(SendTables::Stn(TablesFixture::Bytes(3), 5), 3);
    const QByteArray t5781 = TablesFixture::Bytes(5);
    const auto d0 = SendTables::Additional(t5781, 0, 0);
    const auto d1 = SendTables::Additional(t5781, 0, 1);
    EXPECT_EQ(QStringList({d0.indicator, d0.digit, d1.indicator, d1.digit}),
              QStringList({"MD", "A", "No MD", "3"}));
    EXPECT_EQ(SendTables::SendTableText(TablesFixture::Bytes(4), 3), "10 31 32 70 00 00 00 00 ");
}

// The high half of the byte picks the instruction and the low half its value. In a pause, the low
// half of 0x1D splits into 8 for Block=1 and 5 for the kind of wait. Some values count from one
// and some do not: 0x2F is digit 16, but 0x49 is position 9. Instructions without a value, such as
// 0x63, leave it empty.
TEST(SendTables, EveryInstruction)
{
    struct Case {
        quint8 byte;
        const char *instruction, *value;
    };
    const Case cases[] = {
        {0x00, "", ""},
        {0x10, "Pause-Wait for Tone or Timeout", "Block=0  No Pause"},
        {0x1D, "Pause-Wait for Tone or Timeout", "Block=1  Wait for Timeout 1"},
        {0x17, "Pause-Wait for Tone or Timeout", "Block=0  Ivalid Digit - Route to Inter"},
        {0x2F, "Send Access Code Digit", "16 Digit from Access Code"},
        {0x31, "Send Digit", "Digit to Be Sent = 1"},
        {0x3D, "Send Digit", "Digit to Be Sent = D"},
        {0x3E, "Send Digit", "Digit to Be Sent = *"},
        {0x3F, "Send Digit", "Digit to Be Sent = #"},
        {0x49, "Send Specified Number Digit", "DS Digit Position = 9"},
        {0x5C, "Start Sending Number Digits", "Position of the First Digit to Be Sent Out = 12"},
        {0x63, "Proceed Sending", ""},
        {0x70, "End", "End (Stop Sending)"},
        {0x71, "End", "Stop Message Sending and Continue in DTMF"},
        {0x72, "End", "Stop Sending, Report Ext. Free + Answer"},
        {0x73, "End", "Invalid Value"},
        {0x80, "Send Additional Digits", "Send Add. Digit Difined in T5781 from Pos. 0"},
        {0x81, "Send Additional Digits", "Send Add. Digit Difined in T5781 from Pos. 1"},
        {0x84, "Send Additional Digits", "Invalid Value"},
        {0x8B, "Send Additional Digits", "Send Add. Digit Difined in EDB Table 11"},
        {0x90, "Ring or Rering", "Ring"},
        {0x9F, "Ring or Rering", "Rering"},
        {0x97, "Ring or Rering", "Invalid Value"},
        {0xA0, "Calling Number sending", "Phocon Etension"},
        {0xA3, "Calling Number sending", "TIE Trunk (DP or DTMF)"},
        {0xA4, "Calling Number sending", "Invalid Value"},
        {0xB5, "End of Calling Number Sending", ""},
        {0xC0, "FVM Calling Number Sending", ""},
        {0xD6, "Called Number Sending", "Number of Digits Called Number = 6"},
        {0xD7, "Called Number Sending", "Invalid Value"},
        {0xE1, "Access Code or Personal Access Code Sending", ""},
        {0xF2, "Account Code or Personal Code Digits Sending", ""},
    };
    for (const Case &c : cases) {
        const SendTables::Instruction i = SendTables::DecodeInstruction(c.byte);
        EXPECT_EQ(i.instruction, QString(c.instruction)) << int(c.byte);
        EXPECT_EQ(i.value, QString(c.value)) << int(c.byte);
    }
}

// The refused texts are empty, too short, cut within the last pair, and ending in a letter that is
// no hexadecimal digit.
TEST(SendTables, ASendTableTextIsDecodedOnlyWithEightPairs)
{
    std::array<SendTables::Instruction, 8> ins;
    ASSERT_TRUE(SendTables::DecodeSendTableText("10 31 32 70 00 00 00 00 ", ins));
    EXPECT_EQ(ins[0].value, "Block=0  No Pause");
    EXPECT_EQ(ins[2].value, "Digit to Be Sent = 2");
    EXPECT_EQ(ins[3].value, "End (Stop Sending)");
    EXPECT_EQ(ins[7].instruction, "");
    for (const char *bad : {"", "10 31", "10 31 32 70 00 00 00 0", "10 31 32 70 00 00 00 0G "})
        EXPECT_FALSE(SendTables::DecodeSendTableText(bad, ins)) << bad;
}

// Blanks are skipped and not counted: in "1#5 67" the path ends at #, and 5, 6 and 7 are the three
// digits left over. A code that runs out early names the sub-table waiting for the next digit. An
// unknown character refuses the whole code, even after a valid digit.
TEST(T6251Walker, AWholeDialledCode)
{
    const QByteArray t = TablesFixture::Bytes(0);
    const TrunkGroupNames names = SampleNames();
    struct Case {
        const char *digits;
        const char *text;
        bool ended;
    };
    const Case cases[] = {
        {"1#", "1# -> CO Trunk Processing (2) South", true},
        {"634", "634 -> Station No Requested 07", true},
        {"8 4", "84 -> CO Trunk Processing (3) North", true},
        {"1", "1 ... next digit in sub-table 12", false},
        {"1#5", "1# -> CO Trunk Processing (2) South   (the last digit is not analysed)", true},
        {"1#5 67", "1# -> CO Trunk Processing (2) South   (the last 3 digits are not analysed)",
         true},
        {"634*#", "634 -> Station No Requested 07   (the last 2 digits are not analysed)", true},
        {"6x", "'x' is not a digit of the keypad (0-9, A-D, *, #).", false},
    };
    for (const Case &c : cases) {
        const T6251::CodeSummary s = T6251::WalkCode(t, 0, c.digits, &names);
        EXPECT_EQ(s.text, QString(c.text)) << c.digits;
        EXPECT_EQ(s.ended, c.ended) << c.digits;
    }
    // 60 zeros are more than the 42 steps allowed, so the walk stops at the limit and not for want
    // of digits.
    const T6251::CodeSummary loop = T6251::WalkCode(t, 20, QString(60, '0'), nullptr);
    EXPECT_FALSE(loop.ended);
    EXPECT_TRUE(loop.text.endsWith("(stopped after 42 steps)")) << loop.text.toStdString();
}
