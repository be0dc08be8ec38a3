/*
 * Turns the raw bytes of T5731 and T6101 into texts and flags, reading the tables through one
 * bounds-checked helper. Nothing is kept between calls: the caller hands in the table and the
 * trunk group names, which arrive as code page 1251 bytes and leave as QString.
 */
#include "tables/core/TrunkGroupTables.h"

#include "common/core/Cp1251.h"

namespace
{

// An index outside the table reads as 0, so a short table decodes as if it were filled up with
// zero bytes.
quint8 At(const QByteArray &table, int i)
{
    return i >= 0 && i < table.size() ? quint8(table[i]) : 0;
}

} // namespace

T5731::Row T5731::Decode(const QByteArray &table, int g, const TrunkGroupNames *names)
{
    const quint8 first = At(table, 2 * g);
    const quint8 second = At(table, 2 * g + 1);
    // This test must come before the mask, which would turn 0xFF into group 63. For other values
    // bits 0 to 5 are the group and bit 7 the seize mode: 0x85 gives "(5) " and "T/P Call".
    if (first == 0xFF)
        return {QStringLiteral("No Alternate"), {}, {}, {}};
    const int alternate = first & 0x3F;
    QString text = "(" + QString::number(alternate) + ") ";
    if (names && names->loaded())
        text += DecodeCp1251(names->nameOrFree(alternate));
    // The exchange counts send tables in steps of 15 here, not 16.
    return {text, (first & 0x80) ? QStringLiteral("T/P Call") : QStringLiteral("Normal"),
            QString::number(second / 15),
            (second & 0x01) ? QStringLiteral("Yes") : QStringLiteral("No")};
}

const char *const T6101::FlagTexts[16] = {"Toll Access Allowed",
                                          "Incoming TIE Calls",
                                          "Toll Restriction Group 1",
                                          "Toll Restriction Group 2",
                                          "Toll Restriction Group 3",
                                          "Extension Transfer CO Trunk Allowed",
                                          "Transfered CO Trunk Allowed",
                                          "Transfered TIE Allowed",
                                          "Attendant Info Calls",
                                          "Station Access",
                                          "DID Calls",
                                          "Automatic Digit Sending",
                                          "Transferred Calls Allowed",
                                          "Incoming Satellite Calls",
                                          "O/G CO Trunk Barred",
                                          "Not Used"};

std::array<bool, T6101::Flags> T6101::ClassFlags(const QByteArray &table, int c)
{
    std::array<bool, Flags> flags{};
    if (c < 0 || c >= Classes)
        return flags;
    // Bits count from the lowest: for class 2, bit 5 of byte 23 (i = 3) is flag 8 * 3 + 5 = 29.
    for (int i = 0; i < BytesPerClass; ++i) {
        const quint8 b = At(table, BytesPerClass * c + i);
        for (int j = 0; j < 8; ++j)
            flags[size_t(8 * i + j)] = (b >> j) & 1;
    }
    return flags;
}

// Row i must describe flag i of ClassFlags(), because the class list ticks its rows by the same
// index.
QList<QString> T6101::ClassListItems(const TrunkGroupNames &names)
{
    QList<QString> items;
    items.reserve(Flags);
    for (int g = 0; g < TrunkGroupNames::Count; ++g)
        items.append("Group " + QString::number(g) + " -> " + DecodeCp1251(names.nameOrFree(g)));
    for (const char *t : FlagTexts)
        items.append(QString::fromLatin1(t));
    return items;
}
