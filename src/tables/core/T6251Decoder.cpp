/*
 * Reads the exchange's table of digit sub-tables, in which a dialled digit either leads on to
 * another sub-table or ends with a code type. T6251 turns entries into text and rows, and
 * T6251Walker follows digits from a starting sub-table, keeping the path text and a history of the
 * sub-tables it left. EntryAt is the single reader of the raw bytes, and LeadsOn decides for both
 * the walker and UsedBy whether an entry continues. WalkCode drives a walker of its own, so typed
 * digits take the same steps as double-clicks.
 */
#include "tables/core/T6251Decoder.h"

#include "common/core/Cp1251.h"

namespace
{

struct CodeType {
    quint8 code;
    const char *text;
};

// The exchange's own texts, spelling included.
constexpr CodeType CodeTypes[] = {
    {0x00, "Not Used"},
    {0x02, "Attendent Processing"},
    {0x07, "Single TK Access CO"},
    {0x0B, "CO Trunk Processing"},
    {0x0C, "TIE Line Digit Needed"},
    {0x20, "Non Completed Code"},
    {0x25, "Station No Requested"},
    {0x2E, "Attendant Direct Trunk Access"},
    {0x32, "Code Call-Universal"},
    {0x34, "Dial Call Pick-Up"},
    {0x36, "Directed Call Pick-Up"},
    {0x38, "Camp-On - Origination"},
    {0x39, "Camp-On - Cancellation"},
    {0x3C, "Meet Me Conference"},
    {0x3D, "Progressive Conference"},
    {0x41, "Call Park"},
    {0x42, "Call Hold"},
    {0x43, "Call Park Answer"},
    {0x44, "Call Hold Answer"},
    {0x46, "Attendant Force Release a Trunk"},
    {0x47, "Fault Man s Ring Back"},
    {0x4A, "Malicious Call Activate"},
    {0x4B, "Malicious Call Read Out"},
    {0x55, "Outpulse External Number Repitition"},
    {0x5A, "Div. Cond. Access Code Changed"},
    {0x5B, "Div. Dest Access Code Changed"},
    {0x5C, "Div. Cond. + Dest Access Code Changed"},
    {0x5E, "Trunk Test"},
    {0x68, "Reset Faciliti"},
    {0x6D, "Start Preset Conference"},
    {0x70, "Call Info"},
    {0x76, "Broker"},
    {0x77, "3 Way Conference"},
    {0x78, "End of Consultation"},
    {0x7E, "Set-Up Personal Call"},
    {0x7F, "Password Initialization Personal Call"},
    {0x80, "Update,New & Change Password Personal Call"},
    {0x82, "Network Ident. Tone - Non Compl. Code"},
    {0x83, "User Controlled COS Switching"},
    {0x84, "Extension Password Update,New And Change Password"},
    {0x85, "Initialization Of Extension Password"},
};

QString Hex2(quint8 b)
{
    return QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
}

} // namespace

T6251::Entry T6251::EntryAt(const QByteArray &table, int s, int e)
{
    // Entries are three bytes long; the first is the code and the third the identifier, while the
    // middle one is not read. Entry 2 of sub-table 0 therefore uses bytes 6 and 8. A bad index or
    // a table that ends too early gives a default entry.
    const int at = SubTableBytes * s + 3 * e;
    if (s < 0 || s >= SubTables || e < 0 || e >= Entries || at + 2 >= table.size())
        return {};
    return {quint8(table[at]), quint8(table[at + 2])};
}

// For these two codes the identifier's low six bits are the number of the next sub-table.
bool T6251::LeadsOn(quint8 code)
{
    return code == 0x20 || code == 0x82;
}

// One character per label, which T6251Walker::back relies on when it removes a digit from the
// path.
QString T6251::DigitLabel(int e)
{
    static const char *const labels[] = {"0", "1", "2", "3", "4", "5", "6", "7",
                                         "8", "9", "A", "B", "C", "D", "*", "#"};
    return e >= 0 && e < Entries ? QString::fromLatin1(labels[e]) : QString();
}

QString T6251::CodeText(quint8 code)
{
    for (const CodeType &c : CodeTypes)
        if (c.code == code)
            return QString::fromLatin1(c.text);
    // A code without a text of its own still shows its value: 0x99 gives "Code Type = 99".
    return "Code Type = " + Hex2(code);
}

QString T6251::IdentifierText(const Entry &entry, const TrunkGroupNames *names)
{
    // The top two bits are masked off: identifier 0xC5 gives 5.
    const int low = entry.identifier & 0x3F;
    switch (entry.code) {
    case 0x02:
    case 0x25:
    case 0x32:
        return Hex2(entry.identifier);
    case 0x0B:
    case 0x0C: {
        QString text = "(" + QString::number(low) + ") ";
        // Without names, or without a line for this number, only the number is shown, as in "(5)
        // ".
        if (names && names->hasLine(low))
            text += DecodeCp1251(names->nameOrFree(low));
        return text;
    }
    case 0x20:
    case 0x82:
    case 0x3C:
    case 0x3D:
        return QString::number(low);
    default:
        return {};
    }
}

// Returns one row per entry in digit order, so row position matches entry number even where the
// table has no data.
QList<T6251::Row> T6251::SubTableRows(const QByteArray &table, int s, const TrunkGroupNames *names)
{
    QList<Row> rows;
    rows.reserve(Entries);
    for (int e = 0; e < Entries; ++e) {
        const Entry entry = EntryAt(table, s, e);
        rows.append(
            {DigitLabel(e), Hex2(entry.code), CodeText(entry.code), IdentifierText(entry, names)});
    }
    return rows;
}

QList<int> T6251::UsedBy(const QByteArray &table, int s)
{
    QList<int> list;
    for (int t = 0; t < SubTables; ++t) {
        for (int e = 0; e < Entries; ++e) {
            const Entry entry = EntryAt(table, t, e);
            if (LeadsOn(entry.code) && (entry.identifier & 0x3F) == s) {
                list.append(t);
                // One match is enough; leaving the inner loop here keeps a sub-table from being
                // listed twice when several of its digits lead to s. A sub-table that leads to
                // itself is listed too.
                break;
            }
        }
    }
    return list;
}

void T6251Walker::clearPath()
{
    path_.clear();
    // Must run before depth_ is reset, because the slot that may hold EndMark is found from the
    // current depth.
    History[size_t(depth_ + 1)] = 0;
    depth_ = 0;
}

void T6251Walker::open()
{
    subTable_ = 0;
    clearPath();
    beginFrom_ = QStringLiteral("Begin from : 0");
}

void T6251Walker::operatorChange(int value)
{
    // Wraps round at both ends: one past the last sub-table goes to 0, and -1 goes to the last.
    // Changing the start also discards the path walked so far.
    if (value >= T6251::SubTables)
        value = 0;
    else if (value < 0)
        value = T6251::SubTables - 1;
    subTable_ = value;
    clearPath();
    beginFrom_ = "Begin from: " + QString::number(value);
}

// Takes one step from the current sub-table. Rows count from 1, so row 1 is entry 0, digit "0".
// False means nothing changed: the row is out of range, the path has ended or the step limit is
// reached.
bool T6251Walker::doubleClick(const QByteArray &table, int row, const TrunkGroupNames *names)
{
    if (row < 1 || row > T6251::Entries || ended())
        return false;
    // A circle of sub-tables could go on for ever; the history holds
    // MaxSteps steps and the walk stops there.
    if (depth_ >= MaxSteps)
        return false;
    const int s = subTable_;
    const T6251::Entry entry = T6251::EntryAt(table, s, row - 1);
    const QString digit = T6251::DigitLabel(row - 1);
    // After the increment, History[depth_] holds the sub-table this step left, which is where back
    // returns to. The slot above it holds 0 or, after a final step, EndMark.
    History[size_t(depth_ + 1)] = quint8(s);
    ++depth_;
    if (T6251::LeadsOn(entry.code)) {
        path_ += digit;
        subTable_ = entry.identifier & 0x3F;
        History[size_t(depth_ + 1)] = 0;
        return true;
    }
    // A final entry leaves subTable_ as it was and adds its text to the digits: digits 1 and 2
    // ending on code 0x41 give "12 -> Call Park ".
    path_ +=
        digit + " -> " + T6251::CodeText(entry.code) + " " + T6251::IdentifierText(entry, names);
    History[size_t(depth_ + 1)] = EndMark;
    return true;
}

bool T6251Walker::back()
{
    if (depth_ == 0)
        return false;
    if (ended()) {
        // The digits hold no blank, so cutting at the first one removes the arrow and text: "12 ->
        // Call Park " becomes "12", and the chop below then leaves "1".
        const qsizetype blank = path_.indexOf(' ');
        if (blank >= 0)
            path_.truncate(blank);
        History[size_t(depth_ + 1)] = 0;
    }
    // Read before depth_ drops, since the slot belongs to the step being undone.
    subTable_ = History[size_t(depth_)];
    path_.chop(1);
    --depth_;
    return true;
}

T6251::CodeSummary T6251::WalkCode(const QByteArray &table, int start, const QString &digits,
                                   const TrunkGroupNames *names)
{
    T6251Walker w;
    // Sets the starting sub-table, wrapping a number out of range, and gives the walker an empty
    // path.
    w.operatorChange(start);
    CodeSummary summary;
    // Keypad digits typed, blanks aside; those after the end of the path are
    // counted for the operator.
    qsizetype left = 0;
    for (const QChar c : digits)
        left += c.isSpace() ? 0 : 1;
    for (const QChar c : digits) {
        if (c.isSpace())
            continue;
        // Upper case lets a typed "a" match the label "A".
        const QString label = QString(c.toUpper());
        int e = 0;
        while (e < Entries && DigitLabel(e) != label)
            ++e;
        // Tested before the end of the path, so a wrong character among surplus digits is still
        // reported as wrong.
        if (e == Entries) {
            summary.text = "'" + QString(c) + "' is not a digit of the keypad (0-9, A-D, *, #).";
            return summary;
        }
        // The current digit is still counted in left: with four digits and a path that ends on the
        // second, left is 2 here.
        if (w.ended()) {
            summary.text = w.pathText() +
                           (left == 1 ? QStringLiteral("   (the last digit is not analysed)")
                                      : QStringLiteral("   (the last %1 digits are not analysed)")
                                            .arg(left));
            summary.ended = true;
            summary.subTable = w.subTable();
            return summary;
        }
        // The row is valid and the path has not ended, so a refusal here can only be the step
        // limit.
        if (!w.doubleClick(table, e + 1, names)) {
            summary.text = w.pathText() + "   (stopped after " +
                           QString::number(T6251Walker::MaxSteps) + " steps)";
            summary.subTable = w.subTable();
            return summary;
        }
        --left;
    }
    summary.ended = w.ended();
    summary.subTable = w.subTable();
    summary.text = summary.ended ? w.pathText()
                                 : w.pathText() + " ... next digit in sub-table " +
                                       QString::number(w.subTable());
    return summary;
}
