#include "operations/core/DirectoryWorkbook.h"

#include "common/core/Cp1251.h"
#include "operations/core/SheetXmlScanner.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <freexl.h>
#include <unzip.h>

#include <cctype>
#include <cmath>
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
        if (unzOpenCurrentFile(zip_) != UNZ_OK) {
            why = member + " cannot be opened";
            return false;
        }
        static thread_local char buf[1 << 16];
        qint64 total = 0;
        int n = 0;
        bool ok = true;
        while ((n = unzReadCurrentFile(zip_, buf, sizeof buf)) > 0) {
            total += n;
            if (total > limit_) {
                why = member + " is too large";
                ok = false;
                break;
            }
            if (!sink(QByteArrayView(buf, n)))
                break;
        }
        if (ok && n < 0) {
            why = member + " is damaged";
            ok = false;
        }
        unzCloseCurrentFile(zip_);
        return ok;
    }

private:
    unzFile zip_;
    qint64 limit_;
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
    if (!zip.stream(
            member, [&](QByteArrayView v) { return scanner.feed(v); }, why))
        return false;
    if (!scanner.finish()) {
        why = member + " is not well-formed XML (" + scanner.error() + ")";
        return false;
    }
    return true;
}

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

QString tooMuchText()
{
    return QStringLiteral("column B holds more than %1 MiB of text")
        .arg(MaxResolvedBytes / (1024 * 1024));
}

// A cell's text as the scanner hands it on, entities decoded, up to four
// times the longest cell (what is cut later to MaxCellLength characters).
void appendCellText(QByteArray &to, const SheetXmlScanner::Event &e)
{
    if (to.size() >= MaxCellLength * 4)
        return;
    to += e.cdata || !e.text.contains('&')
              ? e.text
              : QByteArrayView(SheetXmlScanner::DecodeEntities(e.text));
}

// Column number (A = 1) and row of a cell reference such as "B12".
void splitReference(QByteArrayView ref, int &column, int &row)
{
    column = 0;
    row = 0;
    qsizetype i = 0;
    for (; i < ref.size() && std::isalpha(uchar(ref[i])); ++i)
        column = qMin(column * 26 + (std::toupper(uchar(ref[i])) - 'A' + 1), 1 << 20);
    for (; i < ref.size() && std::isdigit(uchar(ref[i])); ++i)
        row = qMin(row * 10 + (ref[i] - '0'), 1 << 30);
}

} // namespace

WorkbookColumn ReadXlsxColumnB(WorkbookParts &zip, const QString &path)
{
    WorkbookColumn out;
    QString why;

    // The sheets of the workbook in tab order, and the relationships that
    // name their parts. The first tab may be a chart (or another kind of
    // sheet without cells): the list is on the first worksheet.
    QStringList sheetIds;
    if (!streamXml(
            zip, "xl/workbook.xml",
            [&](QXmlStreamReader &x) {
                if (x.isStartElement() && x.name() == QLatin1String("sheet")) {
                    for (const QXmlStreamAttribute &a : x.attributes())
                        if (a.name() == QLatin1String("id"))
                            sheetIds << a.value().toString();
                    return sheetIds.size() < MaxSheets;
                }
                return !(x.isEndElement() && x.name() == QLatin1String("sheets"));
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
    QString sharedPart;
    if (!streamXml(
            zip, "xl/_rels/workbook.xml.rels",
            [&](QXmlStreamReader &x) {
                if (x.isStartElement() && x.name() == QLatin1String("Relationship")) {
                    const auto a = x.attributes();
                    const QString target = joinPath("xl", a.value("Target").toString());
                    const QString type = a.value("Type").toString();
                    if (type.endsWith(QLatin1String("/sharedStrings")))
                        sharedPart = target;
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

    // Column B of the sheet, streamed.
    using Event = SheetXmlScanner::Event;
    using Kind = SheetXmlScanner::Kind;
    // Cells go straight into the result; a shared string's cell waits there,
    // empty, for the second pass.
    QList<WorkbookCell> &cells = out.cells;
    QList<std::pair<qsizetype, int>> sharedRefs; // (cell, shared string index)
    int currentRow = 0, nextColumn = 1;
    bool inCell = false, inValue = false, inInline = false, inInlineText = false;
    int cellRow = 0;
    enum class CellType { Number, Shared, Boolean, Other } cellType = CellType::Number;
    QByteArray value;
    bool tooMany = false;
    qsizetype resolvedBytes = 0; // the text of column B, as the batch holds it
    if (!streamScan(
            zip, sheetPart,
            [&](const Event &e) {
                if (e.kind == Kind::Start) {
                    if (e.name == "row") {
                        const QByteArray r = e.attribute("r");
                        currentRow = r.isEmpty() ? currentRow + 1 : r.toInt();
                        nextColumn = 1;
                    } else if (e.name == "c") {
                        int column = nextColumn, row = currentRow;
                        const QByteArray ref = e.attribute("r");
                        if (!ref.isEmpty())
                            splitReference(ref, column, row);
                        if (row == 0)
                            row = currentRow;
                        nextColumn = column + 1;
                        inCell = column == 2;
                        if (inCell) {
                            cellRow = row;
                            const QByteArray t = e.attribute("t");
                            cellType = t.isEmpty() || t == "n" ? CellType::Number
                                       : t == "s"              ? CellType::Shared
                                       : t == "b"              ? CellType::Boolean
                                                               : CellType::Other;
                            value.resize(0);
                        }
                    } else if (inCell && e.name == "v") {
                        inValue = true;
                    } else if (inCell && e.name == "is") {
                        inInline = true;
                    } else if (inInline && e.name == "t") {
                        inInlineText = true;
                    } else if (inInline && e.name == "rPh") {
                        inInline = false; // phonetic runs are not shown
                    }
                } else if (e.kind == Kind::Text) {
                    if (inValue || inInlineText)
                        appendCellText(value, e);
                } else if (e.name == "v") {
                    inValue = false;
                } else if (e.name == "t") {
                    inInlineText = false;
                } else if (e.name == "is") {
                    inInline = false;
                } else if (e.name == "c" && inCell) {
                    inCell = false;
                    WorkbookCell cell{cellRow, {}};
                    bool sharedCell = false;
                    if (cellType == CellType::Shared) {
                        bool ok = false;
                        const int index = value.trimmed().toInt(&ok);
                        if (!ok || index < 0)
                            return true;
                        sharedRefs.append({cells.size(), index});
                        sharedCell = true;
                    } else if (cellType == CellType::Number) {
                        bool ok = false;
                        const double d = value.trimmed().toDouble(&ok);
                        if (ok)
                            cell.text = NumberText(d);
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
                        if (e.name == "si") {
                            ++index;
                            inItem = true;
                            auto it = shared.find(index);
                            target = it == shared.end() ? nullptr : &it.value();
                        } else if (e.name == "rPh") {
                            inPhonetic = true;
                        } else if (inItem && !inPhonetic && e.name == "t") {
                            inText = true;
                        }
                    } else if (e.kind == Kind::Text) {
                        if (inText && target)
                            appendCellText(*target, e);
                    } else if (e.name == "t") {
                        inText = false;
                    } else if (e.name == "rPh") {
                        inPhonetic = false;
                    } else if (e.name == "si") {
                        inItem = false;
                    }
                    return true;
                },
                why)) {
            cells.clear();
            out.error = cannotRead(path, why);
            return out;
        }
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
    return ReadXlsxColumnB(zip, path);
}

// ---- .xls ------------------------------------------------------------------

WorkbookColumn readXls(const QString &path)
{
    WorkbookColumn out;
    const void *xls = nullptr;
    if (freexl_open(QFile::encodeName(path).constData(), &xls) != FREEXL_OK) {
        if (xls)
            freexl_close(xls);
        out.error = cannotRead(path, "it is not a readable .xls workbook");
        return out;
    }
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_select_active_worksheet(xls, 0) != FREEXL_OK ||
        freexl_worksheet_dimensions(xls, &rows, &columns) != FREEXL_OK) {
        freexl_close(xls);
        out.error = cannotRead(path, "its first worksheet cannot be read");
        return out;
    }
    if (rows > unsigned(MaxRows)) {
        freexl_close(xls);
        out.error = cannotRead(path, QStringLiteral("it has more than %1 rows").arg(MaxRows));
        return out;
    }
    for (unsigned int r = 0; columns >= 2 && r < rows; ++r) {
        FreeXL_CellValue v;
        if (freexl_get_cell_value(xls, r, 1, &v) != FREEXL_OK)
            continue;
        QString text;
        switch (v.type) {
        case FREEXL_CELL_INT:
            text = QString::number(v.value.int_value);
            break;
        case FREEXL_CELL_DOUBLE:
            text = NumberText(v.value.double_value);
            break;
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_DATETIME:
        case FREEXL_CELL_TIME:
            text = QString::fromUtf8(v.value.text_value).left(MaxCellLength);
            break;
        default:
            break;
        }
        if (!text.isEmpty())
            out.cells << WorkbookCell{int(r) + 1, text};
    }
    freexl_close(xls);
    return out;
}

} // namespace

// ---- .csv ------------------------------------------------------------------

namespace
{

// A field that a spreadsheet reads as a number with a fraction or an
// exponent ("1000.0", "1.0E3", or "1000,0" where the comma separates no
// fields) is shown as the number; whole numbers keep their text, so "0345"
// still lists 345.
QString CsvFieldText(const QString &field, QChar sep)
{
    const QString t = field.trimmed();
    if (t.isEmpty() || t.size() > 64)
        return field;
    static const QRegularExpression number(
        QStringLiteral("^[+-]?(?:\\d+(?:([.,])\\d*)?|([.,])\\d+)(?:[eE][+-]?\\d+)?$"));
    const QRegularExpressionMatch m = number.match(t);
    if (!m.hasMatch())
        return field;
    const QString point = m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
    const bool exponent = t.contains('e', Qt::CaseInsensitive);
    if (point.isEmpty() && !exponent)
        return field;
    if (point == "," && sep == ',')
        return field;
    bool ok = false;
    const double value = QString(t).replace(',', '.').toDouble(&ok);
    return ok ? NumberText(value) : field;
}

} // namespace

WorkbookColumn ReadCsvColumnB(const QByteArray &bytes)
{
    WorkbookColumn out;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (utf8.hasError())
        text = DecodeCp1251(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);

    // The separator the first line uses most.
    qsizetype firstEnd = text.size();
    for (QChar end : {QChar('\n'), QChar('\r')})
        if (const qsizetype at = text.indexOf(end); at >= 0 && at < firstEnd)
            firstEnd = at;
    const QStringView first = QStringView(text).left(firstEnd);
    QChar sep = ',';
    qsizetype best = first.count(',');
    for (QChar c : {QChar(';'), QChar('\t')})
        if (first.count(c) > best) {
            best = first.count(c);
            sep = c;
        }

    int row = 1, field = 0;
    QString value;
    bool quoted = false;
    auto endField = [&] {
        if (field == 1 && !value.isEmpty())
            out.cells << WorkbookCell{row, CsvFieldText(value, sep).left(MaxCellLength)};
        ++field;
        value.clear();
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
            } else if (field == 1) {
                value += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == sep) {
            endField();
        } else if (c == '\n' || c == '\r') {
            // CR LF, a lone LF and a lone CR (as some exports write) each end
            // a row; inside quotes they stay part of the field.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            endField();
            if (out.cells.size() > MaxRows) {
                out.cells.clear();
                out.error = QStringLiteral("column B has more than %1 cells").arg(MaxRows);
                return out;
            }
            ++row;
            field = 0;
        } else if (field == 1) {
            value += c;
        }
    }
    if (field > 0 || !value.isEmpty())
        endField();
    return out;
}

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
        out.error = cannotRead(path, "it is not a workbook (neither an .xlsx nor an .xls file)");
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
