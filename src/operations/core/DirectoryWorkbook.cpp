#include "operations/core/DirectoryWorkbook.h"

#include "common/core/Cp1251.h"
#include "operations/core/SheetXmlScanner.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QTime>
#include <QXmlStreamReader>

#include <freexl.h>
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-input.h>
#include <unzip.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <functional>

namespace DirectoryWorkbook
{

QString NumberText(double value)
{
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15)
        return QString::number(qint64(value));
    return QString::number(value, 'g', 15);
}

namespace
{

QString cannotRead(const QString &path, const QString &why)
{
    // The two-argument arg() fills both places in one pass, so a path that itself contains "%2" is
    // not expanded.
    return QStringLiteral("Cannot read the directory file %1: %2").arg(path, why);
}

// ---- .xlsx -----------------------------------------------------------------

class Zip : public WorkbookParts
{
public:
    Zip(const QString &path, qint64 limit)
        : zip_(unzOpen64(QFile::encodeName(path).constData())), limit_(limit)
    {
    }
    ~Zip()
    {
        if (zip_)
            unzClose(zip_);
    }
    bool isOpen() const { return zip_ != nullptr; }
    bool has(const QString &member) override
    {
        return unzLocateFile(zip_, member.toUtf8().constData(), 2) == UNZ_OK;
    }
    // Feeds the member's bytes to sink in pieces; false with why set when
    // it is missing, damaged, or inflates beyond the limit. sink returns
    // false to stop early (not an error).
    bool stream(const QString &member, const std::function<bool(QByteArrayView)> &sink,
                QString &why) override
    {
        if (unzLocateFile(zip_, member.toUtf8().constData(), 2) != UNZ_OK) {
            why = member + " is missing";
            return false;
        }
        return streamCurrent(member, sink, why);
    }

    // Two members of one name (told apart by case or not, as the reader
    // looks them up): programs disagree on which one is meant.
    bool duplicateMember(QString &why)
    {
        QSet<QString> seen;
        int status = unzGoToFirstFile(zip_);
        for (int n = 0; status == UNZ_OK && n < MaxMembers; ++n) {
            char name[1024];
            if (unzGetCurrentFileInfo64(zip_, nullptr, name, sizeof name, nullptr, 0, nullptr, 0) !=
                UNZ_OK)
                return false; // the checksum pass names a damaged directory
            const QString member = QString::fromUtf8(name);
            if (seen.contains(member.toLower())) {
                why = QStringLiteral("it holds %1 twice: save it again from the spreadsheet "
                                     "program")
                          .arg(member);
                return true;
            }
            seen.insert(member.toLower());
            status = unzGoToNextFile(zip_);
        }
        return false;
    }

    // Every member inflates to its stored checksum: a damaged package is
    // refused even where the damage lies outside what the batch reads.
    bool checkAll(QString &why)
    {
        int status = unzGoToFirstFile(zip_);
        for (int n = 0; status == UNZ_OK; ++n) {
            if (n >= MaxMembers) {
                why = "it has too many members";
                return false;
            }
            char name[1024];
            unz_file_info64 info{};
            if (unzGetCurrentFileInfo64(zip_, &info, name, sizeof name, nullptr, 0, nullptr, 0) !=
                UNZ_OK) {
                why = "its directory is damaged";
                return false;
            }
            const QString member = QString::fromUtf8(name);
            if (!checked_.contains(member) && !streamCurrent(
                                                  member, [](QByteArrayView) { return true; }, why))
                return false;
            status = unzGoToNextFile(zip_);
        }
        if (status != UNZ_END_OF_LIST_OF_FILE) {
            why = "its directory is damaged";
            return false;
        }
        return true;
    }

private:
    bool streamCurrent(const QString &member, const std::function<bool(QByteArrayView)> &sink,
                       QString &why)
    {
        if (unzOpenCurrentFile(zip_) != UNZ_OK) {
            why = member + " cannot be opened";
            return false;
        }
        static thread_local char buf[1 << 16];
        qint64 total = 0;
        int n = 0;
        bool ok = true, whole = true;
        while ((n = unzReadCurrentFile(zip_, buf, sizeof buf)) > 0) {
            total += n;
            if (total > limit_) {
                why = member + " is too large";
                ok = false;
                break;
            }
            if (!sink(QByteArrayView(buf, n))) {
                whole = false;
                break;
            }
        }
        if (ok && n < 0) {
            why = member + " is damaged";
            ok = false;
        }
        // The checksum is known only once the whole member was read.
        if (unzCloseCurrentFile(zip_) == UNZ_CRCERROR && ok && whole) {
            why = member + " is damaged (its checksum does not match)";
            ok = false;
        }
        if (ok && whole)
            checked_.insert(member);
        return ok;
    }

    unzFile zip_;
    qint64 limit_;
    QSet<QString> checked_;
};

// Runs an XML member through a handler token by token, as it inflates.
bool streamXml(WorkbookParts &zip, const QString &member,
               const std::function<bool(QXmlStreamReader &)> &step, QString &why)
{
    QXmlStreamReader x;
    bool stop = false;
    bool xmlError = false;
    auto drain = [&] {
        while (!stop) {
            x.readNext();
            if (x.hasError()) {
                // When a piece is used up in the middle of the document, the reader reports a
                // premature end. That is normal here: drain() returns, and parsing resumes once
                // addData() brings the next piece. Other errors are final.
                if (x.error() != QXmlStreamReader::PrematureEndOfDocumentError)
                    xmlError = true;
                return;
            }
            if (x.atEnd())
                return;
            if (!step(x))
                stop = true;
        }
    };
    const bool ok = zip.stream(
        member,
        [&](QByteArrayView v) {
            x.addData(QByteArray(v.data(), v.size()));
            drain();
            // Stopping on an XML error looks like an ordinary early stop to stream(), which then
            // returns true; that is why xmlError is tested separately afterwards.
            return !stop && !xmlError;
        },
        why);
    if (!ok)
        return false;
    if (xmlError) {
        why = member + " is not well-formed XML (" + x.errorString() + ")";
        return false;
    }
    return true;
}

// Runs a large part through the scanner as it inflates.
bool streamScan(WorkbookParts &zip, const QString &member,
                const std::function<bool(const SheetXmlScanner::Event &)> &step, QString &why)
{
    SheetXmlScanner scanner(step);
    // The result of feed() only decides whether more bytes are inflated. Whether the part was read
    // properly is asked of finish() below.
    if (!zip.stream(
            member, [&](QByteArrayView v) { return scanner.feed(v); }, why))
        return false;
    if (!scanner.finish()) {
        why = member + " is not well-formed XML (" + scanner.error() + ")";
        return false;
    }
    return true;
}

// Turns a relationship target into a member name, which has no leading slash. With base "xl",
// "worksheets/sheet1.xml" gives "xl/worksheets/sheet1.xml", "/xl/a.xml" gives "xl/a.xml" and
// "../a.xml" gives "a.xml". A ".." with nothing left to remove is ignored.
QString joinPath(const QString &base, const QString &target)
{
    if (target.startsWith('/'))
        return target.mid(1);
    QStringList parts = base.split('/', Qt::SkipEmptyParts);
    for (const QString &p : target.split('/', Qt::SkipEmptyParts)) {
        if (p == "..") {
            if (!parts.isEmpty())
                parts.removeLast();
        } else if (p != ".") {
            parts << p;
        }
    }
    return parts.join('/');
}

// A scanner name against a literal: the sheet has a million of them.
template <std::size_t N> inline bool Named(QByteArrayView name, const char (&literal)[N])
{
    return name.size() == qsizetype(N - 1) && std::memcmp(name.data(), literal, N - 1) == 0;
}

// A formula in column B whose stored result is 0: a program that computes
// nothing stores 0 as a placeholder, and a spreadsheet program that opens
// such a file and saves it without recalculating keeps it.
QString ZeroResultRefusal(int row)
{
    return QStringLiteral("cell B%1 holds a formula whose stored result is 0, which no "
                          "extension is: its formulas were probably never computed. Open the "
                          "file in the spreadsheet program, recalculate it (Data > Calculate > "
                          "Recalculate Hard, or Ctrl+Shift+F9), save it, then choose it again")
        .arg(row);
}

QString NumberFormatRefusal(int row, const QString &format)
{
    return QStringLiteral("cell B%1 is shown with the number format \"%2\", whose zeros this "
                          "reader cannot show as the spreadsheet does. Give column B the "
                          "format 0000 or Text in the spreadsheet program, then save it again")
        .arg(row)
        .arg(format);
}

QString tooMuchText()
{
    return QStringLiteral("column B holds more than %1 MiB of text")
        .arg(MaxResolvedBytes / (1024 * 1024));
}

// Column number (A = 1) and row of a cell reference such as "B12"; false
// when it is no such reference (1-3 letters, then 1-7 digits).
bool splitReference(QByteArrayView ref, int &column, int &row)
{
    column = 0;
    row = 0;
    qsizetype i = 0;
    for (; i < ref.size() && std::isalpha(uchar(ref[i])); ++i)
        column = qMin(column * 26 + (std::toupper(uchar(ref[i])) - 'A' + 1), 1 << 20);
    const qsizetype letters = i;
    for (; i < ref.size() && std::isdigit(uchar(ref[i])); ++i)
        row = qMin(row * 10 + (ref[i] - '0'), 1 << 30);
    return letters >= 1 && letters <= 3 && i > letters && i - letters <= 7 && i == ref.size() &&
           row > 0;
}

// Built-in number formats that show dates and times.
bool IsBuiltInDateFormat(int id)
{
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) ||
           (id >= 50 && id <= 58);
}

// A format code shows a date or a time when, outside its quoted texts,
// escapes and bracketed parts (colours, conditions; not [h]), it names
// days, months, years, hours or seconds.
bool IsDateFormat(QStringView code)
{
    bool quoted = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (c == '"') {
            quoted = !quoted;
        } else if (quoted) {
            continue;
        } else if (c == '\\' || c == '_' || c == '*') {
            ++i;
        } else if (c == '[') {
            const qsizetype end = code.indexOf(']', i);
            const QStringView inside = code.sliced(i + 1, (end < 0 ? code.size() : end) - i - 1);
            if (!inside.isEmpty() && QStringLiteral("hHmMsS").contains(inside[0]))
                return true;
            i = end < 0 ? code.size() : end;
        } else if (QStringLiteral("dDmMyYhHsS").contains(c)) {
            return true;
        }
    }
    return false;
}

// Built-in number formats other than dates that matter for whole numbers.
QString BuiltInNumberFormat(int id)
{
    return id == 1 ? QStringLiteral("0") : QString();
}

} // namespace

bool FormattedNumber(QStringView code, double value, QString &text)
{
    text = NumberText(value);
    // The first section is the one for positive numbers (and for all, when
    // it is the only one).
    QString prefix, suffix;
    int zeros = 0;
    bool other = false, condition = false, quoted = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        QString &literal = zeros > 0 ? suffix : prefix;
        if (quoted) {
            if (c == '"')
                quoted = false;
            else
                literal += c;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ';') {
            break;
        } else if (c == '\\' && i + 1 < code.size()) {
            literal += code[++i];
        } else if (c == '[') {
            const qsizetype end = code.indexOf(']', i);
            // A colour changes nothing shown as text; a condition or a locale does.
            const QStringView inside = code.sliced(i + 1, (end < 0 ? code.size() : end) - i - 1);
            condition =
                condition || (!inside.isEmpty() && QStringLiteral("<>=$").contains(inside[0]));
            i = end < 0 ? code.size() : end;
        } else if (c == '0' && suffix.isEmpty() && !other) {
            ++zeros; // the digits of the whole part
        } else if (c == '#' && zeros == 0) {
            // An optional digit before the zeros pads nothing.
        } else if (c == '_' || c == '*') {
            ++i; // room for a character, or a fill: no text
        } else if (c == '-' || c == ' ' || c == '(' || c == ')') {
            literal += c;
        } else {
            other = true; // "." "," "%" "E" "?" "@" and letters
        }
    }
    if (zeros == 0 && prefix.isEmpty() && suffix.isEmpty())
        return true; // General, Text ("@") and the like show the number as it is
    if (other || condition || !std::isfinite(value) || std::fabs(value) >= 1e15)
        return zeros < 2; // a padding this reader cannot show is refused
    // A spreadsheet rounds half away from zero to the digits it shows.
    const qint64 whole = qint64(std::llround(std::fabs(value)));
    QString digits = QString::number(whole);
    if (digits.size() < zeros)
        digits = QString(zeros - digits.size(), '0') + digits;
    if (whole == 0 && zeros == 0)
        digits.clear();
    text = (value < 0 && whole != 0 ? "-" : "") + prefix + digits + suffix;
    return true;
}

QString DateText(double serial, bool date1904)
{
    if (!std::isfinite(serial) || serial < 0 || serial > 2958465.0)
        return NumberText(serial);
    // Day 0 is 1899-12-31 and the 1900 system counts a 29 February 1900
    // that never was: from day 61 on, the days count from 1899-12-30.
    qint64 days = qint64(std::floor(serial));
    const QDate base = date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, days >= 61 ? 30 : 31);
    const qint64 ms = qint64(std::llround((serial - std::floor(serial)) * 86400000.0));
    const QTime time = QTime::fromMSecsSinceStartOfDay(int(qMin<qint64>(ms, 86399999)));
    const QString clock = time.toString(QStringLiteral("HH:mm:ss"));
    if (days == 0 && !date1904)
        return clock;
    const QString day = base.addDays(days).toString(Qt::ISODate);
    return ms == 0 ? day : day + " " + clock;
}

WorkbookColumn ReadXlsxColumnB(WorkbookParts &zip, const QString &path)
{
    WorkbookColumn out;
    QString why;

    // The sheets of the workbook in tab order, and the relationships that
    // name their parts. The first tab may be a chart (or another kind of
    // sheet without cells): the list is on the first worksheet.
    QStringList sheetIds;
    bool recalculate = false, date1904 = false;
    if (!streamXml(
            zip, "xl/workbook.xml",
            [&](QXmlStreamReader &x) {
                if (x.isStartElement() && x.name() == QLatin1String("sheet")) {
                    for (const QXmlStreamAttribute &a : x.attributes())
                        if (a.name() == QLatin1String("id") && sheetIds.size() < MaxSheets)
                            sheetIds << a.value().toString();
                } else if (x.isStartElement() && x.name() == QLatin1String("calcPr")) {
                    // Written by programs that compute nothing themselves: the
                    // results stored with the formulas are placeholders.
                    const QStringView full = x.attributes().value("fullCalcOnLoad");
                    recalculate = full == QLatin1String("1") || full == QLatin1String("true");
                } else if (x.isStartElement() && x.name() == QLatin1String("workbookPr")) {
                    const QStringView d = x.attributes().value("date1904");
                    date1904 = d == QLatin1String("1") || d == QLatin1String("true");
                }
                return true;
            },
            why)) {
        out.error = cannotRead(path, why);
        return out;
    }
    if (sheetIds.isEmpty()) {
        out.error = cannotRead(path, "the workbook has no worksheet");
        return out;
    }
    struct Relationship {
        QString type, target;
    };
    QHash<QString, Relationship> relationships;
    QString sharedPart, stylesPart;
    if (!streamXml(
            zip, "xl/_rels/workbook.xml.rels",
            [&](QXmlStreamReader &x) {
                if (x.isStartElement() && x.name() == QLatin1String("Relationship")) {
                    const auto a = x.attributes();
                    const QString target = joinPath("xl", a.value("Target").toString());
                    const QString type = a.value("Type").toString();
                    if (type.endsWith(QLatin1String("/sharedStrings")))
                        sharedPart = target;
                    else if (type.endsWith(QLatin1String("/styles")))
                        stylesPart = target;
                    else if (relationships.size() < MaxSheets)
                        relationships.insert(a.value("Id").toString(), {type, target});
                }
                return true;
            },
            why)) {
        out.error = cannotRead(path, why);
        return out;
    }
    QString sheetPart;
    for (const QString &id : sheetIds) {
        const auto it = relationships.constFind(id);
        if (it == relationships.cend())
            continue;
        // A relationship that names no type is taken for a worksheet.
        if (it->type.isEmpty() || it->type.endsWith(QLatin1String("/worksheet"))) {
            sheetPart = it->target;
            break;
        }
    }
    if (sheetPart.isEmpty()) {
        out.error = cannotRead(path, "the workbook has no worksheet");
        return out;
    }
    if (sharedPart.isEmpty() && zip.has("xl/sharedStrings.xml"))
        sharedPart = "xl/sharedStrings.xml";
    if (stylesPart.isEmpty() && zip.has("xl/styles.xml"))
        stylesPart = "xl/styles.xml";

    // Which cell styles show a number as a date or a time: such a cell reads
    // as the .xls reader gives it ("2026-01-02"), not as its day count.
    QList<bool> dateStyles;
    // And the format code of each style (numbers padded with zeros).
    QList<QString> styleFormats;
    if (!stylesPart.isEmpty()) {
        QHash<int, bool> customDate;
        QHash<int, QString> customCode;
        bool inCellXfs = false;
        if (!streamXml(
                zip, stylesPart,
                [&](QXmlStreamReader &x) {
                    if (x.isStartElement() && x.name() == QLatin1String("numFmt")) {
                        const int id = x.attributes().value("numFmtId").toInt();
                        const QStringView code = x.attributes().value("formatCode");
                        customDate.insert(id, IsDateFormat(code));
                        customCode.insert(id, code.left(256).toString());
                    } else if (x.isStartElement() && x.name() == QLatin1String("cellXfs")) {
                        inCellXfs = true;
                    } else if (x.isEndElement() && x.name() == QLatin1String("cellXfs")) {
                        inCellXfs = false;
                    } else if (inCellXfs && x.isStartElement() && x.name() == QLatin1String("xf") &&
                               dateStyles.size() < MaxStyles) {
                        const int id = x.attributes().value("numFmtId").toInt();
                        dateStyles << customDate.value(id, IsBuiltInDateFormat(id));
                        styleFormats << customCode.value(id, BuiltInNumberFormat(id));
                    }
                    return true;
                },
                why)) {
            out.error = cannotRead(path, why);
            return out;
        }
    }

    // Column B of the sheet, streamed.
    using Event = SheetXmlScanner::Event;
    using Kind = SheetXmlScanner::Kind;
    // Cells go straight into the result; a shared string's cell waits there,
    // empty, for the second pass.
    QList<WorkbookCell> &cells = out.cells;
    QList<std::pair<qsizetype, int>> sharedRefs; // (cell, shared string index)
    int currentRow = 0, nextColumn = 1;
    bool inCell = false, inValue = false, inInline = false, inInlineText = false;
    bool inAnyCell = false, formula = false, hasValue = false, dateCell = false;
    bool valueElement = false; // the cell has a <v>, though maybe empty
    QString cellFormat;
    int cellRow = 0;
    QString formulaRefusal, cellRefusal;
    QList<int> &rowsWithoutB = out.rowsWithoutB;
    // The row whose cells are being read: whether it holds a value in
    // column B, and in another column.
    int valueRow = 0;
    bool valueInB = false, valueElsewhere = false;
    auto endValueRow = [&] {
        if (valueElsewhere && !valueInB)
            rowsWithoutB << valueRow;
        valueInB = valueElsewhere = false;
    };
    enum class CellType { Number, Shared, Boolean, Error, Other } cellType = CellType::Number;
    QByteArray value;
    bool tooMany = false;
    qsizetype resolvedBytes = 0; // the text of column B, as the batch holds it
    if (!streamScan(
            zip, sheetPart,
            [&](const Event &e) {
                if (e.kind == Kind::Start) {
                    if (Named(e.name, "row")) {
                        const QByteArray r = e.attribute("r");
                        currentRow = r.isEmpty() ? currentRow + 1 : r.toInt();
                        nextColumn = 1;
                    } else if (Named(e.name, "c")) {
                        int column = nextColumn, row = currentRow;
                        const QByteArray ref = e.attribute("r");
                        if (!ref.isEmpty() && !splitReference(ref, column, row)) {
                            // A cell whose place cannot be told may be column B's.
                            cellRefusal = QStringLiteral("the cell reference \"%1\" cannot be "
                                                         "read (near row %2)")
                                              .arg(QString::fromUtf8(ref.left(32)))
                                              .arg(currentRow);
                            return false;
                        }
                        if (row == 0)
                            row = currentRow;
                        nextColumn = column + 1;
                        inAnyCell = true;
                        cellRow = row;
                        inCell = column == 2;
                        if (inCell) {
                            formula = false;
                            hasValue = false;
                            valueElement = false;
                            const int style = e.attribute("s").toInt();
                            dateCell = style >= 0 && style < dateStyles.size() && dateStyles[style];
                            cellFormat = style >= 0 && style < styleFormats.size()
                                             ? styleFormats[style]
                                             : QString();
                            const QByteArray t = e.attribute("t");
                            cellType = t.isEmpty() || t == "n" ? CellType::Number
                                       : t == "s"              ? CellType::Shared
                                       : t == "b"              ? CellType::Boolean
                                       : t == "e"              ? CellType::Error
                                                               : CellType::Other;
                            value.resize(0);
                        }
                    } else if (inAnyCell && (Named(e.name, "v") || Named(e.name, "is"))) {
                        if (cellRow != valueRow) {
                            endValueRow();
                            valueRow = cellRow;
                        }
                        (inCell ? valueInB : valueElsewhere) = true;
                        inValue = inCell && Named(e.name, "v");
                        valueElement = valueElement || inValue;
                        inInline = inCell && Named(e.name, "is");
                    } else if (inCell && Named(e.name, "f")) {
                        formula = true;
                    } else if (inInline && Named(e.name, "t")) {
                        inInlineText = true;
                    } else if (inInline && Named(e.name, "rPh")) {
                        inInline = false; // phonetic runs are not shown
                    }
                } else if (e.kind == Kind::Text) {
                    if ((inValue || inInlineText) && value.size() < MaxCellLength * 4) {
                        SheetXmlScanner::AppendText(value, e);
                        hasValue = hasValue || !e.text.isEmpty();
                    }
                } else if (Named(e.name, "v")) {
                    inValue = false;
                } else if (Named(e.name, "t")) {
                    inInlineText = false;
                } else if (Named(e.name, "is")) {
                    inInline = false;
                } else if (Named(e.name, "c")) {
                    inAnyCell = false;
                    if (!inCell)
                        return true;
                    inCell = false;
                    // A formula is read by the result the file stores with it,
                    // and only when a spreadsheet program computed that result.
                    // An empty text result is stored as t="str" with an empty
                    // <v> (programs that compute nothing write no type).
                    const bool emptyText = formula && !recalculate && !hasValue && valueElement &&
                                           cellType == CellType::Other;
                    if (emptyText)
                        return true;
                    if (formula && !recalculate && cellType == CellType::Number && hasValue &&
                        value.trimmed().toDouble() == 0) {
                        formulaRefusal = ZeroResultRefusal(cellRow);
                        return false;
                    }
                    if (formula && (recalculate || !hasValue || cellType == CellType::Error)) {
                        const QString cellName = QStringLiteral("B%1").arg(cellRow);
                        formulaRefusal =
                            recalculate || !hasValue
                                ? QStringLiteral("cell %1 holds a formula whose result the file "
                                                 "does not store (it was written by a program "
                                                 "that computes nothing). Open the file in a "
                                                 "spreadsheet program and save it once, or "
                                                 "replace the formulas by their values")
                                      .arg(cellName)
                                : QStringLiteral("cell %1 holds a formula whose result is not a "
                                                 "number (%2). Correct the formula, or replace "
                                                 "the formulas by their values")
                                      .arg(cellName, QString::fromUtf8(value.left(64)));
                        return false;
                    }
                    WorkbookCell cell{cellRow, {}};
                    bool sharedCell = false;
                    if (cellType == CellType::Shared) {
                        bool ok = false;
                        const QByteArray digits = value.trimmed();
                        const int index = digits.toInt(&ok);
                        if (!ok || index < 0 || digits.startsWith('+')) {
                            cellRefusal = QStringLiteral("cell B%1 names a shared string that "
                                                         "cannot be read (\"%2\")")
                                              .arg(cellRow)
                                              .arg(QString::fromUtf8(digits.left(32)));
                            return false;
                        }
                        sharedRefs.append({cells.size(), index});
                        sharedCell = true;
                    } else if (cellType == CellType::Number) {
                        bool ok = false;
                        const double d = value.trimmed().toDouble(&ok);
                        if (ok && dateCell) {
                            cell.text = DateText(d, date1904);
                        } else if (ok && !FormattedNumber(cellFormat, d, cell.text)) {
                            cellRefusal = NumberFormatRefusal(cellRow, cellFormat);
                            return false;
                        }
                    } else if (cellType == CellType::Boolean) {
                        cell.text = value.trimmed() == "1" ? "TRUE" : "FALSE";
                    } else {
                        cell.text = QString::fromUtf8(value).left(MaxCellLength);
                    }
                    resolvedBytes += cell.text.size() * qsizetype(sizeof(QChar));
                    if (sharedCell || !cell.text.isEmpty()) {
                        if (cells.size() >= MaxRows || resolvedBytes > MaxResolvedBytes) {
                            tooMany = true;
                            return false;
                        }
                        cells << cell;
                    }
                }
                return true;
            },
            why)) {
        cells.clear();
        out.error = cannotRead(path, why);
        return out;
    }
    for (const QString &refusal : {formulaRefusal, cellRefusal})
        if (!refusal.isEmpty()) {
            out = {};
            out.error = cannotRead(path, refusal);
            return out;
        }
    if (tooMany) {
        cells.clear();
        out.error =
            cannotRead(path, resolvedBytes > MaxResolvedBytes
                                 ? tooMuchText()
                                 : QStringLiteral("column B has more than %1 cells").arg(MaxRows));
        return out;
    }

    // Only the shared strings that column B uses are kept, each converted
    // once: the cells that name one share its text.
    QHash<int, QByteArray> shared;
    int sharedCount = 0;
    for (const auto &ref : sharedRefs)
        shared.insert(ref.second, QByteArray());
    if (!shared.isEmpty()) {
        if (sharedPart.isEmpty()) {
            cells.clear();
            out.error = cannotRead(path, "the shared strings are missing");
            return out;
        }
        int index = -1;
        bool inItem = false, inText = false, inPhonetic = false;
        QByteArray *target = nullptr;
        if (!streamScan(
                zip, sharedPart,
                [&](const Event &e) {
                    if (e.kind == Kind::Start) {
                        if (Named(e.name, "si")) {
                            ++index;
                            inItem = true;
                            auto it = shared.find(index);
                            target = it == shared.end() ? nullptr : &it.value();
                        } else if (Named(e.name, "rPh")) {
                            inPhonetic = true;
                        } else if (inItem && !inPhonetic && Named(e.name, "t")) {
                            inText = true;
                        }
                    } else if (e.kind == Kind::Text) {
                        if (inText && target && target->size() < MaxCellLength * 4)
                            SheetXmlScanner::AppendText(*target, e);
                    } else if (Named(e.name, "t")) {
                        inText = false;
                    } else if (Named(e.name, "rPh")) {
                        inPhonetic = false;
                    } else if (Named(e.name, "si")) {
                        inItem = false;
                    }
                    return true;
                },
                why)) {
            cells.clear();
            out.error = cannotRead(path, why);
            return out;
        }
        sharedCount = index + 1;
    }
    // A cell naming a string the file does not hold would read as empty.
    for (const auto &ref : sharedRefs)
        if (ref.second >= sharedCount) {
            const int row = cells[ref.first].row;
            out = {};
            out.error = cannotRead(path, QStringLiteral("cell B%1 names shared string %2, and "
                                                        "the file holds only %3")
                                             .arg(row)
                                             .arg(ref.second)
                                             .arg(sharedCount));
            return out;
        }
    QHash<int, QString> texts;
    texts.reserve(shared.size());
    for (auto it = shared.cbegin(); it != shared.cend(); ++it)
        texts.insert(it.key(), QString::fromUtf8(it.value()).left(MaxCellLength));
    shared.clear();
    // Every cell is read by the batch as text: what the cells hold together
    // is bounded, however few strings they share.
    for (const auto &ref : sharedRefs) {
        QString &text = cells[ref.first].text;
        text = texts.value(ref.second);
        resolvedBytes += text.size() * qsizetype(sizeof(QChar));
        if (resolvedBytes > MaxResolvedBytes) {
            cells.clear();
            out.error = cannotRead(path, tooMuchText());
            return out;
        }
    }
    endValueRow();
    std::sort(rowsWithoutB.begin(), rowsWithoutB.end());
    rowsWithoutB.erase(std::unique(rowsWithoutB.begin(), rowsWithoutB.end()), rowsWithoutB.end());
    // Shared strings that turned out empty are no cells.
    cells.removeIf([](const WorkbookCell &c) { return c.text.isEmpty(); });
    return out;
}

namespace
{

WorkbookColumn readXlsx(const QString &path, qint64 memberLimit)
{
    Zip zip(path, memberLimit);
    if (!zip.isOpen()) {
        WorkbookColumn out;
        out.error = cannotRead(path, "it is not a workbook");
        return out;
    }
    if (!zip.has("xl/workbook.xml") && zip.has("content.xml") && zip.has("mimetype")) {
        WorkbookColumn out;
        out.error = cannotRead(path, "it is an OpenDocument spreadsheet: save it as .xlsx (or "
                                     "CSV) in the spreadsheet program, then choose that file");
        return out;
    }
    QString why;
    if (zip.duplicateMember(why)) {
        WorkbookColumn out;
        out.error = cannotRead(path, why);
        return out;
    }
    WorkbookColumn out = ReadXlsxColumnB(zip, path);
    if (out.ok() && !zip.checkAll(why)) {
        out = {};
        out.error = cannotRead(path, why);
    }
    return out;
}

// ---- .xls ------------------------------------------------------------------

// The workbook stream of an .xls file ("Workbook", or "Book" of the older
// format), through libgsf; empty with why set when there is none.
QByteArray xlsWorkbookStream(const QString &path, QString &why)
{
    GError *err = nullptr;
    GsfInput *input = gsf_input_stdio_new(QFile::encodeName(path).constData(), &err);
    if (!input) {
        why = QString::fromUtf8(err ? err->message : "it cannot be opened");
        g_clear_error(&err);
        return {};
    }
    GsfInfile *ole = gsf_infile_msole_new(input, &err);
    g_object_unref(input);
    if (!ole) {
        why = QStringLiteral("its container is damaged");
        g_clear_error(&err);
        return {};
    }
    QByteArray out;
    GsfInput *stream = gsf_infile_child_by_name(ole, "Workbook");
    if (!stream) {
        GsfInput *old = gsf_infile_child_by_name(ole, "Book");
        why = old ? QStringLiteral("it was saved by a spreadsheet program older than Excel 97")
                  : QStringLiteral("it holds no workbook");
        if (old)
            g_object_unref(old);
    } else if (gsf_input_size(stream) > MaxFileBytes)
        why = QStringLiteral("it is too large");
    else if (const guint8 *data = gsf_input_read(stream, gsf_input_size(stream), nullptr))
        out = QByteArray(reinterpret_cast<const char *>(data), qsizetype(gsf_input_size(stream)));
    else
        why = QStringLiteral("its workbook stream is damaged");
    if (stream)
        g_object_unref(stream);
    g_object_unref(ole);
    if (out.isEmpty() && why.isEmpty())
        why = QStringLiteral("its workbook stream is empty");
    return out;
}

QString saveAsAdvice()
{
    return QStringLiteral(". Open it in a spreadsheet program and save it as .xlsx (or CSV), "
                          "then choose that file");
}

WorkbookColumn readXls(const QString &path)
{
    WorkbookColumn out;
    QString why;
    const QByteArray stream = xlsWorkbookStream(path, why);
    if (stream.isEmpty()) {
        out.error = cannotRead(path, why + saveAsAdvice());
        return out;
    }
    const XlsFormulas formulas = ReadXlsFormulas(stream);
    if (!formulas.error.isEmpty()) {
        out.error = cannotRead(path, formulas.error);
        return out;
    }

    const void *xls = nullptr;
    if (freexl_open(QFile::encodeName(path).constData(), &xls) != FREEXL_OK) {
        if (xls)
            freexl_close(xls);
        out.error = cannotRead(path, "it is not a readable .xls workbook" + saveAsAdvice());
        return out;
    }
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_select_active_worksheet(xls, 0) != FREEXL_OK ||
        freexl_worksheet_dimensions(xls, &rows, &columns) != FREEXL_OK) {
        freexl_close(xls);
        out.error = cannotRead(path, "its first worksheet cannot be read" + saveAsAdvice());
        return out;
    }
    if (rows > unsigned(MaxRows)) {
        freexl_close(xls);
        out.error = cannotRead(path, QStringLiteral("it has more than %1 rows").arg(MaxRows));
        return out;
    }
    qsizetype nextFormula = 0;
    QList<int> &withoutB = out.rowsWithoutB;
    for (unsigned int r = 0; r < rows; ++r) {
        bool rowFilled = false;
        QString text;
        for (unsigned short col = 0; col < columns; ++col) {
            FreeXL_CellValue v;
            if (freexl_get_cell_value(xls, r, col, &v) != FREEXL_OK)
                continue;
            QString cellText;
            switch (v.type) {
            case FREEXL_CELL_INT:
            case FREEXL_CELL_DOUBLE: {
                const double value =
                    v.type == FREEXL_CELL_INT ? double(v.value.int_value) : v.value.double_value;
                const QString code =
                    col == 1 ? formulas.columnBFormats.value(int(r) + 1) : QString();
                if (!FormattedNumber(code, value, cellText)) {
                    freexl_close(xls);
                    out.error = cannotRead(path, NumberFormatRefusal(int(r) + 1, code));
                    return out;
                }
                break;
            }
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME:
                cellText = QString::fromUtf8(v.value.text_value).left(MaxCellLength);
                break;
            default:
                break;
            }
            rowFilled = rowFilled || !cellText.trimmed().isEmpty();
            if (col == 1)
                text = cellText;
        }
        // A formula cell has no value here: its stored result stands in.
        while (nextFormula < formulas.columnB.size() &&
               formulas.columnB[nextFormula].row < int(r) + 1)
            ++nextFormula;
        if (text.isEmpty() && nextFormula < formulas.columnB.size() &&
            formulas.columnB[nextFormula].row == int(r) + 1)
            text = formulas.columnB[nextFormula].text;
        if (!text.isEmpty())
            out.cells << WorkbookCell{int(r) + 1, text};
        if (text.isEmpty() && (rowFilled || std::binary_search(formulas.rows.begin(),
                                                               formulas.rows.end(), int(r) + 1)))
            withoutB << int(r) + 1;
    }
    freexl_close(xls);
    return out;
}

} // namespace

// ---- .xls formulas ---------------------------------------------------------

namespace
{

quint16 u16(QByteArrayView d, qsizetype at)
{
    return quint16(uchar(d[at]) | uchar(d[at + 1]) << 8);
}

quint32 u32(QByteArrayView d, qsizetype at)
{
    return quint32(u16(d, at)) | quint32(u16(d, at + 2)) << 16;
}

constexpr quint16 RecordFormula = 0x0006, RecordEof = 0x000A, RecordFilePass = 0x002F,
                  RecordContinue = 0x003C, RecordBoundSheet = 0x0085, RecordString = 0x0207,
                  RecordBof = 0x0809, RecordSharedFormula = 0x04BC, RecordArray = 0x0221,
                  RecordTable = 0x0236, RecordFormat = 0x041E, RecordXf = 0x00E0,
                  RecordNumber = 0x0203, RecordRk = 0x027E, RecordMulRk = 0x00BD;

// The text of a STRING record (BIFF8: count, flags, Latin-1 or UTF-16LE),
// or a null string when it is malformed or continues in another record.
QString stringRecord(QByteArrayView d)
{
    if (d.size() < 3)
        return {};
    const int count = u16(d, 0);
    const bool wide = uchar(d[2]) & 0x01;
    const qsizetype bytes = qsizetype(count) * (wide ? 2 : 1);
    if (d.size() < 3 + bytes)
        return {};
    if (!wide)
        return QString::fromLatin1(d.sliced(3, bytes)).left(MaxCellLength);
    QString out(count, Qt::Uninitialized);
    for (int i = 0; i < count; ++i)
        out[i] = QChar(u16(d, 3 + 2 * i));
    return out.left(MaxCellLength);
}

} // namespace

XlsFormulas ReadXlsFormulas(QByteArrayView stream)
{
    XlsFormulas out;
    auto refuse = [&](const QString &why) {
        out.columnB.clear();
        out.rows.clear();
        out.columnBFormats.clear();
        out.error = why;
        return out;
    };
    // The workbook globals: the first worksheet's offset, and no password.
    qsizetype at = 0;
    qint64 sheetAt = -1;
    // Number formats by their index, and the format of each cell style.
    QHash<int, QString> formatCodes;
    QList<int> xfFormats;
    auto styleFormat = [&](int xf) {
        if (xf < 0 || xf >= xfFormats.size())
            return QString();
        const int id = xfFormats[xf];
        return formatCodes.contains(id) ? formatCodes.value(id) : BuiltInNumberFormat(id);
    };
    // Column B's number format by row, where it is not the general one.
    auto noteFormat = [&](int row, int xf) {
        const QString code = styleFormat(xf);
        if (!code.isEmpty() && out.columnBFormats.size() < MaxRows)
            out.columnBFormats.insert(row, code);
    };
    if (stream.size() < 8 || u16(stream, 0) != RecordBof || u16(stream, 4) != 0x0600)
        return refuse("it is not an Excel 97 (or later) workbook" + saveAsAdvice());
    while (at + 4 <= stream.size()) {
        const quint16 type = u16(stream, at), length = u16(stream, at + 2);
        if (at + 4 + length > stream.size())
            return refuse("its workbook stream is damaged" + saveAsAdvice());
        const QByteArrayView data = stream.sliced(at + 4, length);
        at += 4 + length;
        if (type == RecordFilePass)
            return refuse(QStringLiteral("it is protected by a password. Save it without one, "
                                         "as .xlsx"));
        if (type == RecordBoundSheet && length >= 6 && uchar(data[5]) == 0 && sheetAt < 0)
            sheetAt = u32(data, 0);
        if (type == RecordFormat && length >= 5 && formatCodes.size() < MaxStyles) {
            const QString code = stringRecord(data.sliced(2));
            if (!code.isNull())
                formatCodes.insert(u16(data, 0), code);
        }
        if (type == RecordXf && length >= 4 && xfFormats.size() < MaxStyles)
            xfFormats << u16(data, 2);
        if (type == RecordEof)
            break;
    }
    if (sheetAt < 0)
        return refuse("the workbook has no worksheet");
    if (sheetAt + 4 > stream.size() || u16(stream, sheetAt) != RecordBof)
        return refuse("its workbook stream is damaged" + saveAsAdvice());

    // The sheet's records up to its own end; a chart inside it has a
    // BOF/EOF pair of its own.
    at = sheetAt;
    int depth = 0;
    int pendingRow = 0;    // a column-B formula whose text result follows in STRING
    int emptyTextRow = 0;  // the first column-B formula whose result is an empty text
    bool computed = false; // a formula of the sheet has a result other than an empty text
    auto cellName = [](int row) { return QStringLiteral("B%1").arg(row); };
    while (at + 4 <= stream.size()) {
        const quint16 type = u16(stream, at), length = u16(stream, at + 2);
        if (at + 4 + length > stream.size())
            return refuse("its workbook stream is damaged" + saveAsAdvice());
        const QByteArrayView data = stream.sliced(at + 4, length);
        at += 4 + length;
        if (type == RecordBof) {
            ++depth;
            continue;
        }
        if (type == RecordEof) {
            if (--depth == 0)
                break;
            continue;
        }
        if (depth != 1)
            continue;
        // Between a formula and its text result may stand the shared or array
        // formula it belongs to.
        if (pendingRow && (type == RecordSharedFormula || type == RecordArray ||
                           type == RecordTable || type == RecordContinue))
            continue;
        if (pendingRow && type != RecordString)
            return refuse(QStringLiteral("the text result of the formula in cell %1 is missing")
                              .arg(cellName(pendingRow)) +
                          saveAsAdvice());
        if (type == RecordString && pendingRow) {
            const QString text = stringRecord(data);
            if (text.isNull())
                return refuse(QStringLiteral("the text result of the formula in cell %1 "
                                             "cannot be read")
                                  .arg(cellName(pendingRow)) +
                              saveAsAdvice());
            if (!text.isEmpty())
                out.columnB << WorkbookCell{pendingRow, text};
            pendingRow = 0;
            continue;
        }
        if ((type == RecordNumber || type == RecordRk) && length >= 6 && u16(data, 2) == 1)
            noteFormat(u16(data, 0) + 1, u16(data, 4));
        if (type == RecordMulRk && length >= 6) {
            // row, first column, (style, value) per column, last column
            const int first = u16(data, 2), count = (length - 6) / 6;
            if (first <= 1 && 1 < first + count)
                noteFormat(u16(data, 0) + 1, u16(data, 4 + 6 * (1 - first)));
        }
        if (type != RecordFormula || length < 20)
            continue;
        const int row = u16(data, 0) + 1, column = u16(data, 2);
        if (out.rows.size() >= MaxRows)
            return refuse(QStringLiteral("it has more than %1 formulas").arg(MaxRows));
        if (out.rows.isEmpty() || out.rows.last() != row)
            out.rows << row;
        if (!(u16(data, 12) == 0xFFFF && uchar(data[6]) == 3))
            computed = true;
        if (column != 1)
            continue;
        const quint16 options = u16(data, 14);
        const bool special = u16(data, 12) == 0xFFFF;
        const int kind = uchar(data[6]);
        // The result stored with the formula is what the program that wrote
        // the file computed. Marked "compute when opened", or stored as an
        // empty text, it was never computed.
        if (special && kind == 3 && !(options & 0x0002)) {
            // An empty text: computed by a spreadsheet program, or the
            // placeholder of one that computes nothing (which stores it for
            // every formula). Told apart once every formula is seen.
            if (!emptyTextRow)
                emptyTextRow = row;
            continue;
        }
        if (!special && !(options & 0x0002)) {
            double value;
            std::memcpy(&value, data.data() + 6, sizeof value);
            if (value == 0)
                return refuse(ZeroResultRefusal(row));
        }
        if ((options & 0x0002) || (special && kind == 3))
            return refuse(QStringLiteral("cell %1 holds a formula whose result the file does "
                                         "not store (it was written by a program that computes "
                                         "nothing). Open the file in a spreadsheet program and "
                                         "save it once, or replace the formulas by their values")
                              .arg(cellName(row)));
        if (!special) {
            double value;
            std::memcpy(&value, data.data() + 6, sizeof value);
            QString text;
            const QString code = styleFormat(u16(data, 4));
            if (!FormattedNumber(code, value, text))
                return refuse(NumberFormatRefusal(row, code));
            out.columnB << WorkbookCell{row, text};
        } else if (kind == 0) {
            pendingRow = row;
        } else if (kind == 1) {
            out.columnB << WorkbookCell{row,
                                        data[8] ? QStringLiteral("TRUE") : QStringLiteral("FALSE")};
        } else {
            return refuse(QStringLiteral("cell %1 holds a formula whose result is an error. "
                                         "Correct the formula, or replace the formulas by their "
                                         "values")
                              .arg(cellName(row)));
        }
    }
    if (depth != 0)
        return refuse("its workbook stream is damaged" + saveAsAdvice());
    if (emptyTextRow && !computed)
        return refuse(QStringLiteral("cell %1 holds a formula whose result the file does "
                                     "not store (it was written by a program that computes "
                                     "nothing). Open the file in a spreadsheet program and "
                                     "save it once, or replace the formulas by their values")
                          .arg(cellName(emptyTextRow)));
    std::sort(out.rows.begin(), out.rows.end());
    out.rows.erase(std::unique(out.rows.begin(), out.rows.end()), out.rows.end());
    std::stable_sort(out.columnB.begin(), out.columnB.end(),
                     [](const WorkbookCell &a, const WorkbookCell &b) { return a.row < b.row; });
    return out;
}

// ---- .csv ------------------------------------------------------------------

namespace
{

// A field that a spreadsheet reads as a number with a fraction or an
// exponent ("1000.0", "1.0E3", or "1000,0" where the comma separates no
// fields) is shown as the number; whole numbers keep their text, so "0345"
// still lists 345.
QString CsvFieldText(const QString &field, QChar sep)
{
    // The trimmed copy serves only the test and the conversion; a field that is not converted is
    // returned with its blanks.
    const QString t = field.trimmed();
    if (t.isEmpty() || t.size() > 64)
        return field;
    // The first group holds the decimal mark after leading digits, as in "1000,0"; the second
    // holds it where no digit comes before, as in ",5". At most one of them is set.
    static const QRegularExpression number(
        QStringLiteral("^[+-]?(?:\\d+(?:([.,])\\d*)?|([.,])\\d+)(?:[eE][+-]?\\d+)?$"));
    const QRegularExpressionMatch m = number.match(t);
    if (!m.hasMatch())
        return field;
    const QString point = m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
    const bool exponent = t.contains('e', Qt::CaseInsensitive);
    if (point.isEmpty() && !exponent)
        return field;
    // With comma as the separator, a comma inside a field can only have come from quotes, and
    // "1,000" may mean a thousand, so the text is kept. With ";" as the separator, "1000,0" goes
    // on and becomes "1000".
    if (point == "," && sep == ',')
        return field;
    bool ok = false;
    const double value = QString(t).replace(',', '.').toDouble(&ok);
    // A number too large for a double fails the conversion and keeps its original text.
    return ok ? NumberText(value) : field;
}

} // namespace

namespace
{

// One reading of a CSV text with a given separator.
struct CsvReading {
    QList<WorkbookCell> cells;
    QList<int> filledRows;
    QList<int> fieldCounts; // of each row that holds anything
    bool tooMany = false;
    int strayQuotes = 0; // quotes read as data inside unquoted fields
    QString error;       // a quoted field that cannot be trusted
};

// A quoted field may hold a line break (a name over two lines), but one
// that runs over more lines than this, or swallows separators across line
// breaks, is a stray quote eating the rows after it.
inline constexpr int CsvQuotedLineBreaks = 3;
inline constexpr int CsvQuotedSeparators = 8;

CsvReading ReadCsvWith(const QString &text, QChar sep)
{
    CsvReading out;
    int row = 1, field = 0;
    bool filled = false;
    QString value;
    bool quoted = false;
    // Whether the field has begun (a quote opens a quoted field only at its
    // start; inside an unquoted field it is data, as spreadsheets read it),
    // and where the open quoted field began.
    bool begun = false;
    int quoteRow = 0, quoteBreaks = 0, quoteSeparators = 0;
    auto refuseQuote = [&](const char *how) {
        out.error = QStringLiteral("the quote that opens a field in row %1 %2. Correct the quote "
                                   "in row %1 (a quote inside a name is written \"\" within "
                                   "a quoted field), or save the file again from the "
                                   "spreadsheet program")
                        .arg(quoteRow)
                        .arg(QLatin1String(how));
        out.cells.clear();
    };
    auto endField = [&] {
        if (field == 1 && !value.isEmpty())
            out.cells << WorkbookCell{row, CsvFieldText(value, sep).left(MaxCellLength)};
        if (!value.trimmed().isEmpty())
            filled = true;
        ++field;
        value.clear();
        begun = false;
    };
    auto endRow = [&] {
        endField();
        if (filled) {
            out.filledRows << row;
            out.fieldCounts << field;
        }
        ++row;
        field = 0;
        filled = false;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == '"') {
                if (i + 1 < text.size() && text[i + 1] == '"') {
                    value += '"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                // A quoted field holds something even when it is blank.
                filled = true;
                if (c == '\n' || (c == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')))
                    ++quoteBreaks;
                else if (c == sep && quoteBreaks > 0)
                    ++quoteSeparators;
                if (quoteBreaks > CsvQuotedLineBreaks) {
                    refuseQuote("runs over more than 4 lines");
                    return out;
                }
                if (quoteSeparators > CsvQuotedSeparators) {
                    refuseQuote("swallows the separators of the rows after it");
                    return out;
                }
                if (field == 1)
                    value += c;
            }
        } else if (c == '"' && !begun) {
            quoted = true;
            begun = true;
            quoteRow = row;
            quoteBreaks = quoteSeparators = 0;
        } else if (c == sep) {
            endField();
        } else if (c == '\n' || c == '\r') {
            // CR LF, a lone LF and a lone CR (as some exports write) each end
            // a row; inside quotes they stay part of the field.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            endRow();
            if (out.cells.size() > MaxRows || out.filledRows.size() > MaxRows) {
                out.tooMany = true;
                return out;
            }
        } else {
            if (c == '"')
                ++out.strayQuotes;
            // Blanks before a quote still let it open the field.
            if (!c.isSpace())
                begun = true;
            if (field == 1)
                value += c;
            else if (!c.isSpace())
                filled = true;
        }
    }
    if (quoted) {
        refuseQuote("is never closed");
        return out;
    }
    if (field > 0 || !value.isEmpty() || filled)
        endRow();
    return out;
}

QString SeparatorName(QChar sep)
{
    return sep == '\t' ? QStringLiteral("TAB") : QStringLiteral("\"%1\"").arg(sep);
}

} // namespace

WorkbookColumn ReadCsvColumnB(const QByteArray &bytes)
{
    WorkbookColumn out;
    QString text;
    // UTF-16 with its byte-order mark (a spreadsheet's "Unicode text"),
    // UTF-8, or else code page 1251.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder utf16(bytes.startsWith("\xFF") ? QStringDecoder::Utf16LE
                                                      : QStringDecoder::Utf16BE);
        text = utf16(bytes.sliced(2));
        if (utf16.hasError()) {
            out.error = QStringLiteral("it is not valid UTF-16 text");
            return out;
        }
    } else {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        text = utf8(bytes);
        if (utf8.hasError())
            text = DecodeCp1251(bytes);
    }
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);

    // The separator is told by the whole file: the one with which nearly
    // every row has the same number of fields (two or more). A header or a
    // title line that holds another separator (a name "Smith, John" in a
    // ";" file) is outvoted by the rows. When two separators both fit and
    // read column B differently, the file is refused: guessing would list
    // the wrong extensions.
    struct Candidate {
        QChar sep;
        CsvReading reading;
        bool fits = false;
    };
    QList<Candidate> candidates;
    for (QChar sep : {QChar(','), QChar(';'), QChar('\t')}) {
        Candidate c{sep, ReadCsvWith(text, sep)};
        if (c.reading.tooMany) {
            out.error = QStringLiteral("it has more than %1 rows").arg(MaxRows);
            return out;
        }
        QHash<int, int> counts;
        int modal = 0, modalRows = 0;
        for (int n : c.reading.fieldCounts)
            if (const int k = ++counts[n]; k > modalRows || (k == modalRows && n > modal)) {
                modal = n;
                modalRows = k;
            }
        const qsizetype rows = c.reading.fieldCounts.size();
        const qsizetype others = rows - modalRows;
        c.fits =
            modal >= 2 && modalRows * 2 > rows && others <= qMax<qsizetype>(CsvOddRows, rows / 10);
        candidates << c;
    }
    auto sameColumn = [](const CsvReading &a, const CsvReading &b) {
        if (a.cells.size() != b.cells.size())
            return false;
        for (qsizetype i = 0; i < a.cells.size(); ++i)
            if (a.cells[i].row != b.cells[i].row || a.cells[i].text != b.cells[i].text)
                return false;
        return true;
    };
    const Candidate *chosen = nullptr;
    // A separator under which every quote delimits a field reads the file
    // better than one under which some quotes are data ("a;\"1,5\"").
    const bool someWithoutStrays =
        std::any_of(candidates.cbegin(), candidates.cend(),
                    [](const Candidate &c) { return c.fits && c.reading.strayQuotes == 0; });
    if (someWithoutStrays)
        for (Candidate &c : candidates)
            c.fits = c.fits && c.reading.strayQuotes == 0;
    // A stray quote under a separator that fits the rows before it: the
    // rows after it cannot be trusted.
    for (const Candidate &c : candidates)
        if (!c.reading.error.isEmpty() && c.fits) {
            out.error = c.reading.error;
            return out;
        }
    for (const Candidate &c : candidates) {
        if (!c.fits)
            continue;
        if (!chosen) {
            chosen = &c;
        } else if (!sameColumn(chosen->reading, c.reading)) {
            out.error = QStringLiteral("its separator cannot be told: with %1 and with %2 "
                                       "nearly every row has the same number of fields, and "
                                       "column B reads differently. Save it again with "
                                       "quoted fields, or as .xlsx")
                            .arg(SeparatorName(chosen->sep), SeparatorName(c.sep));
            return out;
        }
    }
    if (!chosen) {
        // No separator fits the rows: only a file that reads the same with
        // each (one column, or nothing in column B) is read.
        for (const Candidate &c : candidates)
            if (!sameColumn(candidates.first().reading, c.reading)) {
                out.error = QStringLiteral("its separator cannot be told: with none of \",\", "
                                           "\";\" and TAB do the rows have the same number of "
                                           "fields. Save it again from a spreadsheet program, "
                                           "or as .xlsx");
                return out;
            }
        chosen = &candidates.first();
        if (!chosen->reading.error.isEmpty()) {
            out.error = chosen->reading.error;
            return out;
        }
    }
    out.cells = chosen->reading.cells;
    // The filled rows without a cell in column B.
    qsizetype next = 0;
    for (int row : chosen->reading.filledRows) {
        while (next < out.cells.size() && out.cells[next].row < row)
            ++next;
        if (next >= out.cells.size() || out.cells[next].row != row)
            out.rowsWithoutB << row;
    }
    return out;
}

namespace
{

// Why a file named as a workbook is none, and what to do: programs save
// web pages and text under a workbook's name.
QString NotAWorkbook(const QByteArray &head)
{
    const QByteArray lower = head.toLower();
    const QByteArray start =
        lower.startsWith("\xEF\xBB\xBF") ? lower.mid(3).trimmed() : lower.trimmed();
    if (start.startsWith('<') &&
        (lower.contains("<html") || lower.contains("<table") || lower.contains("<!doctype html")))
        return QStringLiteral("it is a web page (HTML), not a workbook. Open it in the "
                              "spreadsheet program and save it as .xlsx, then choose that file");
    const bool utf16 = head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF");
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(head);
    const bool printable =
        !head.contains('\0') && std::none_of(text.cbegin(), text.cend(), [](QChar c) {
            return c.unicode() < 0x20 && c != '\t' && c != '\r' && c != '\n';
        });
    if (utf16 || (!head.isEmpty() && printable))
        return QStringLiteral("it looks like text, not a workbook. If it is a list of values "
                              "(CSV), name it .csv and choose it again");
    return QStringLiteral("it is not a workbook (neither an .xlsx nor an .xls file). Open it in "
                          "the spreadsheet program and save it as .xlsx, then choose that file");
}

} // namespace

WorkbookColumn ReadColumnB(const QString &path, const Limits &limits)
{
    WorkbookColumn out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        out.error = cannotRead(path, f.errorString());
        return out;
    }
    const QByteArray magic = f.peek(8);
    if (magic.startsWith("PK"))
        return readXlsx(path, limits.memberBytes);
    if (magic.startsWith(QByteArray::fromHex("D0CF11E0A1B11AE1"))) {
        if (f.size() > limits.fileBytes) {
            out.error = cannotRead(path, "it is too large");
            return out;
        }
        return readXls(path);
    }
    // Only a file named as text is read as CSV: a damaged or mislabelled
    // workbook must not become a list of whatever its bytes hold.
    if (QFileInfo(path).suffix().startsWith(QLatin1String("xls"), Qt::CaseInsensitive)) {
        out.error = cannotRead(path, NotAWorkbook(f.peek(4096)));
        return out;
    }
    if (f.size() > limits.fileBytes) {
        out.error = cannotRead(path, "it is too large");
        return out;
    }
    out = ReadCsvColumnB(f.readAll());
    if (!out.ok())
        out.error = cannotRead(path, out.error);
    return out;
}

} // namespace DirectoryWorkbook
