#pragma once
// T6251, the digit analysis access code translation table: 64 sub-tables of
// 16 entries of 3 bytes. Entry e of sub-table s (at 48 s + 3 e) is what the
// exchange does when digit e is dialled while s is in force: byte 0 is the
// code type, byte 2 its identifier. Codes 20 and 82 lead on to the
// sub-table in the identifier's low 6 bits; every other code ends the path.
//
// T6251Walker follows a dialled code through the sub-tables the way the
// operator does with double clicks, and steps back again. A sub-table may
// lead to itself, so the walk is bounded (MaxSteps) and a step past it is
// refused.

#include "tables/core/TrunkGroupNames.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <array>

namespace T6251
{

inline constexpr int SubTables = 64;
inline constexpr int Entries = 16;
inline constexpr int SubTableBytes = 48;

struct Entry {
    quint8 code = 0;
    quint8 identifier = 0;
};

// Entry e of sub-table s; zero bytes when the table is shorter.
Entry EntryAt(const QByteArray &table, int s, int e);
bool LeadsOn(quint8 code);
// "0" to "9", "A" to "D", "*", "#".
QString DigitLabel(int e);
// Column 2: the code type's text ("Code Type = 99" for an unknown code).
QString CodeText(quint8 code);
// Column 3: the identifier's text. names: the names of Class.dat, null when
// the file is missing; a group with an empty line reads "Free", a group the
// file has no line for shows only "(n) ".
QString IdentifierText(const Entry &entry, const TrunkGroupNames *names);

struct Row {
    QString digit, code, text, identifier;
};
// The 16 rows of sub-table s.
QList<Row> SubTableRows(const QByteArray &table, int s, const TrunkGroupNames *names);
// The sub-tables that lead to s, ascending, each once (s itself included
// when it leads to itself).
QList<int> UsedBy(const QByteArray &table, int s);

} // namespace T6251

class T6251Walker;

namespace T6251
{

// Where a whole dialled code goes: the same walk as double clicking its
// digits one after the other, from sub-table start.
struct CodeSummary {
    QString text; // the path text, or the reason the code cannot be walked
    bool ended = false;
    int subTable = 0; // where the walk stands after the last digit used
};
CodeSummary WalkCode(const QByteArray &table, int start, const QString &digits,
                     const TrunkGroupNames *names);

} // namespace T6251

class T6251Walker
{
public:
    static constexpr int MaxSteps = 42;
    static constexpr quint8 EndMark = 255;

    // Opening the table: sub-table 0, "Begin from : 0", no path.
    void open();
    // The operator chose a sub-table (the spin box, the "Used by" list): the
    // value wraps into 0-63, the path is cleared and starts there.
    void operatorChange(int value);
    // A double click on grid row (1 to 16). Returns false when nothing
    // happened: a row outside the data rows, an ended path, or a path that
    // is already MaxSteps long.
    bool doubleClick(const QByteArray &table, int row, const TrunkGroupNames *names);
    // "< Back". False at depth 0.
    bool back();

    int subTable() const { return subTable_; }
    int depth() const { return depth_; }
    bool ended() const { return History[size_t(depth_ + 1)] == EndMark; }
    QString pathText() const { return path_; }
    // Label14.
    QString beginFrom() const { return beginFrom_; }

    // Element k (1 <= k <= depth): the sub-table step k was taken in;
    // element depth + 1: EndMark once the path has ended.
    std::array<quint8, MaxSteps + 2> History{};

private:
    void clearPath();

    int subTable_ = 0;
    int depth_ = 0;
    QString path_;
    QString beginFrom_ = QStringLiteral("Begin from:");
};
