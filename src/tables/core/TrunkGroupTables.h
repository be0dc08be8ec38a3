#pragma once
// T5731 (each trunk group's alternate group, seize mode, send table and
// alternate routing) and T6101 (for each of 16 displayable classes of
// service, the trunk groups it may use and 16 class flags), as rows for the
// views.

#include "tables/core/TrunkGroupNames.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <array>

namespace T5731
{

inline constexpr int Groups = 64;

struct Row {
    QString alternate; // "No Alternate", or "(n) " followed by the name
    QString seizeMode; // "T/P Call" or "Normal"; empty without an alternate
    QString sendTable; // the second byte divided by 15
    QString arnc;      // "Yes" or "No"
};

// Group g's row. names: null when Class.dat was not read.
Row Decode(const QByteArray &table, int g, const TrunkGroupNames *names);

} // namespace T5731

namespace T6101
{

inline constexpr int Classes = 16;
inline constexpr int Flags = 80;
inline constexpr int BytesPerClass = 10;

// The texts of flags 64 to 79 (index 0 is flag 64).
extern const char *const FlagTexts[16];

// Class c's 80 flags: 0 to 63 the trunk groups, 64 to 79 the class flags.
std::array<bool, Flags> ClassFlags(const QByteArray &table, int c);

// The 80 rows of the class list: "Group n -> name" ("Group n -> Free"
// without a name), then the 16 flag texts.
QList<QString> ClassListItems(const TrunkGroupNames &names);

} // namespace T6101
