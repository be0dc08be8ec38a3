/*
 * Builds the six tables as zero-filled byte arrays, sets the entries that differ, and copies the
 * results into exchange memory. The builders work with offsets inside their own table; Seed adds
 * the start address from Tables. Bytes picks a builder by index, so its cases must stay in the
 * order of Tables.
 */
#include "TablesFixture.h"

#include "ExchangeMemory.h"

namespace
{

// A sub-table has 16 digits of 3 bytes, 48 in all. Sub-table 12, digit 15 lies at 48 * 12 + 3 * 15
// = 621, which is address BD97 once BB2A is added. The 3072 bytes hold sub-tables 0 to 63; nothing
// here checks the range.
void SetEntry(QByteArray &t6251, int subTable, int digit, quint8 code, quint8 identifier)
{
    const int at = 48 * subTable + 3 * digit;
    t6251[at] = char(code);
    t6251[at + 1] = 0;
    t6251[at + 2] = char(identifier);
}

// Takes ints because values such as 0x83 would not be allowed in a braced list of signed chars.
// The caller must keep the whole list inside the table.
void Put(QByteArray &table, int at, std::initializer_list<int> bytes)
{
    for (int b : bytes)
        table[at++] = char(b);
}

QByteArray T6251()
{
    QByteArray t(3072, 0);
    // Sub-table 0: the first digit.
    SetEntry(t, 0, 0, 0x02, 0x01);
    SetEntry(t, 0, 1, 0x20, 12);
    for (int d = 2; d <= 5; ++d)
        SetEntry(t, 0, d, 0x25, quint8(d));
    SetEntry(t, 0, 6, 0x20, 5);
    SetEntry(t, 0, 7, 0x20, 20);
    SetEntry(t, 0, 8, 0x82, 0xC5);
    SetEntry(t, 0, 9, 0x0B, 0x00);
    SetEntry(t, 0, 10, 0x99, 0x00);
    SetEntry(t, 0, 11, 0x3C, 0x41);
    SetEntry(t, 0, 14, 0x20, 10);
    SetEntry(t, 0, 15, 0x20, 11);
    // Sub-table 5.
    for (int d = 0; d <= 2; ++d)
        SetEntry(t, 5, d, 0x25, 0x05);
    SetEntry(t, 5, 3, 0x20, 0x07);
    SetEntry(t, 5, 4, 0x0B, 0x43);
    // Sub-table 7: extensions 53x.
    for (int d = 0; d <= 9; ++d)
        SetEntry(t, 7, d, 0x25, 0x07);
    // Sub-table 10: the * facilities.
    const quint8 star[] = {0x00, 0x41, 0x42, 0x34, 0x36, 0x4A, 0x70, 0x77, 0x78, 0x5E};
    // Element 0 only fills the place of digit 0, so that the digit can serve as the index; the
    // loop leaves that entry zero.
    for (int d = 1; d <= 9; ++d)
        SetEntry(t, 10, d, star[d], 0x00);
    // Sub-table 11: the # facilities.
    const quint8 hash[] = {0x00, 0x43, 0x44, 0x38, 0x39, 0x7E, 0x7F, 0x80, 0x84, 0x85};
    for (int d = 1; d <= 9; ++d)
        SetEntry(t, 11, d, hash[d], 0x00);
    // Sub-table 12: trunk access after 1.
    SetEntry(t, 12, 0, 0x0C, 0x04);
    for (int d = 1; d <= 9; ++d)
        SetEntry(t, 12, d, 0x0B, 0x01);
    SetEntry(t, 12, 15, 0x0B, 0x02);
    // Sub-table 20 leads to itself on 0.
    SetEntry(t, 20, 0, 0x20, 20);
    SetEntry(t, 20, 1, 0x32, 0x15);
    return t;
}

QByteArray T5731()
{
    QByteArray t(128, 0);
    // Gives every group FF 00 first; the lines below then overwrite groups 0 to 4, so this loop
    // has to run before them.
    for (int g = 0; g < 64; ++g)
        Put(t, 2 * g, {0xFF, 0x00});
    Put(t, 0, {0x01, 0x0F});
    Put(t, 2, {0xFF, 0x31});
    Put(t, 4, {0x83, 0x31});
    Put(t, 6, {0x04, 0xF0});
    Put(t, 8, {0x85, 0xE1});
    return t;
}

// Ten bytes per class: class 1 starts at offset 10, and 160 bytes make 16 classes.
QByteArray T6101()
{
    QByteArray t(160, 0);
    Put(t, 0, {0x1F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x02});
    Put(t, 10, {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x41, 0x80});
    return t;
}

QByteArray T5691()
{
    QByteArray t(64, 0);
    t[0] = char(0x10);
    t[2] = char(0xC0);
    t[5] = char(0x37);
    return t;
}

// Eight bytes per send table. Table 12 starts at 96 and fills all eight; tables 1 and 3 set four
// and leave the rest zero.
QByteArray T6271()
{
    QByteArray t(128, 0);
    Put(t, 8 * 1, {0x11, 0x50, 0x60, 0x70});
    Put(t, 8 * 3, {0x10, 0x31, 0x32, 0x70});
    Put(t, 8 * 12, {0x1D, 0x2F, 0x3E, 0x8B, 0x84, 0xD7, 0xD6, 0x70});
    return t;
}

QByteArray T5781()
{
    QByteArray t(128, 0);
    Put(t, 0, {0x1A, 0x03});
    Put(t, 4, {0x09, 0x11});
    return t;
}

} // namespace

// An index outside 0 to 5 gives an empty array.
QByteArray TablesFixture::Bytes(int i)
{
    switch (i) {
    case 0:
        return T6251();
    case 1:
        return T5731();
    case 2:
        return T6101();
    case 3:
        return T5691();
    case 4:
        return T6271();
    case 5:
        return T5781();
    default:
        return {};
    }
}

void TablesFixture::Seed(ExchangeMemory &memory)
{
    for (int i = 0; i < int(std::size(Tables)); ++i) {
        const QByteArray bytes = Bytes(i);
        for (int k = 0; k < bytes.size(); ++k)
            memory.setByte(quint16(Tables[i].first + k), quint8(bytes[k]));
    }
}

QByteArray TablesFixture::ClassDat()
{
    const char *const named[] = {"Central", "Airport", "South", "North", "TIE Main"};
    QByteArray text;
    // The test g < 5 also guards the array access. Unnamed groups still get their CR LF, so a
    // line's position remains its group number.
    for (int g = 0; g < 64; ++g)
        text += QByteArray(g < 5 ? named[g] : "") + "\r\n";
    return text;
}
