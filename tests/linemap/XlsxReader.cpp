/*
 * Unpacks the needed members of an .xlsx into memory with minizip and walks each once with a
 * QXmlStreamReader. ReadXlsx takes the sheet first and gives up if it cannot be read. Styles and
 * shared strings follow before the cells are parsed, because cells refer to shared strings by
 * index; the defined names come last. If styles, strings or names are missing, their fields stay
 * empty and no error is set. Elements are matched by local name, without regard to namespace.
 */
#include "XlsxReader.h"

#include <QFile>
#include <QXmlStreamReader>

#include <unzip.h>

// Look at ok before using the data: a member that breaks off or fails its checksum returns the
// bytes read so far with ok false.
QByteArray ReadZipMember(const QString &zipFile, const QString &member, bool &ok)
{
    ok = false;
    unzFile zip = unzOpen64(QFile::encodeName(zipFile).constData());
    if (!zip)
        return {};
    QByteArray data;
    // The 1 asks for a case-sensitive match of the member name.
    if (unzLocateFile(zip, member.toUtf8().constData(), 1) == UNZ_OK &&
        unzOpenCurrentFile(zip) == UNZ_OK) {
        char buf[65536];
        int n;
        // A positive result is a byte count, 0 the end of the member, a negative one an error.
        while ((n = unzReadCurrentFile(zip, buf, sizeof buf)) > 0)
            data.append(buf, n);
        // minizip reports a checksum mismatch only when the member is closed, so this result
        // counts as well.
        ok = n == 0 && unzCloseCurrentFile(zip) == UNZ_OK;
    }
    unzClose(zip);
    return data;
}

namespace
{

QString Attr(const QXmlStreamReader &x, const char *name)
{
    return x.attributes().value(QLatin1String(name)).toString();
}

// Relies on the order in styles.xml: number formats, fonts and borders stand before cellXfs, so
// each xf can look up its indexes as soon as it is met.
void ReadStyles(const QByteArray &xml, XlsxSheet &s)
{
    struct Font {
        QString name, color;
        double size = 0;
    };
    QList<Font> fonts;
    QList<QStringList> borders;
    QHash<int, QString> numFmts;
    QXmlStreamReader x(xml);
    // The list being read. Names such as font, border and xf occur in more than one place, and
    // only the section tells which are meant.
    QString section;
    while (!x.atEnd()) {
        x.readNext();
        if (!x.isStartElement())
            continue;
        const auto n = x.name();
        // cellStyleXfs holds xf elements too. Giving it a section of its own keeps them out of
        // s.styles, whose positions must match the style numbers in the cells.
        if (n == QLatin1String("fonts") || n == QLatin1String("borders") ||
            n == QLatin1String("cellXfs") || n == QLatin1String("cellStyleXfs"))
            section = n.toString();
        else if (n == QLatin1String("numFmt"))
            numFmts[Attr(x, "numFmtId").toInt()] = Attr(x, "formatCode");
        else if (n == QLatin1String("font") && section == QLatin1String("fonts"))
            fonts.append(Font());
        else if (section == QLatin1String("fonts") && !fonts.isEmpty()) {
            if (n == QLatin1String("name"))
                fonts.last().name = Attr(x, "val");
            else if (n == QLatin1String("sz"))
                fonts.last().size = Attr(x, "val").toDouble();
            else if (n == QLatin1String("color"))
                fonts.last().color = Attr(x, "rgb");
        } else if (n == QLatin1String("border") && section == QLatin1String("borders"))
            borders.append(QStringList{QString(), QString(), QString(), QString()});
        else if (section == QLatin1String("borders") && !borders.isEmpty()) {
            // The position here is the position in the stored list. Other elements inside a
            // border, such as color or diagonal, give -1 and are passed over.
            const QStringList sides{"left", "right", "top", "bottom"};
            const int i = sides.indexOf(n.toString());
            if (i >= 0)
                borders.last()[i] = Attr(x, "style");
        } else if (n == QLatin1String("xf") && section == QLatin1String("cellXfs")) {
            XlsxStyle st;
            st.numFmtId = Attr(x, "numFmtId").toInt();
            // Built-in formats are not listed in the file, so number 49, for instance, leaves the
            // code empty.
            st.numFmtCode = numFmts.value(st.numFmtId);
            // An index outside the list gives a default Font with empty texts and size 0.
            const Font f = fonts.value(Attr(x, "fontId").toInt());
            st.fontName = f.name;
            st.fontSize = f.size;
            st.fontColor = f.color;
            st.borders = borders.value(Attr(x, "borderId").toInt());
            s.styles.append(st);
        } else if (n == QLatin1String("alignment") && section == QLatin1String("cellXfs") &&
                   !s.styles.isEmpty()) {
            // alignment is a child of xf and comes after it, so it belongs to the style appended
            // last.
            s.styles.last().horizontal = Attr(x, "horizontal");
            s.styles.last().vertical = Attr(x, "vertical");
        }
    }
}

// Each si makes one entry even if it is empty, or later indexes would shift. Text split into
// several formatted runs has several t elements, which are joined.
QStringList ReadSharedStrings(const QByteArray &xml)
{
    QStringList strings;
    QXmlStreamReader x(xml);
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.name() == QLatin1String("si"))
            strings.append(QString());
        else if (x.isStartElement() && x.name() == QLatin1String("t") && !strings.isEmpty())
            strings.last() += x.readElementText();
    }
    return strings;
}

} // namespace

XlsxSheet ReadXlsx(const QString &fileName)
{
    XlsxSheet s;
    bool ok = false;
    const QByteArray sheet = ReadZipMember(fileName, "xl/worksheets/sheet1.xml", ok);
    if (!ok) {
        s.error = "no xl/worksheets/sheet1.xml in " + fileName;
        return s;
    }
    ReadStyles(ReadZipMember(fileName, "xl/styles.xml", ok), s);
    const QStringList shared =
        ReadSharedStrings(ReadZipMember(fileName, "xl/sharedStrings.xml", ok));

    QXmlStreamReader x(sheet);
    // Kept from a c element for its t and v children, which the reader meets later.
    QString cell, type;
    while (!x.atEnd()) {
        x.readNext();
        if (!x.isStartElement())
            continue;
        const auto n = x.name();
        if (n == QLatin1String("dimension")) {
            s.dimension = Attr(x, "ref");
        } else if (n == QLatin1String("pane")) {
            for (const auto &a : x.attributes())
                s.pane[a.name().toString()] = a.value().toString();
        } else if (n == QLatin1String("col")) {
            // One col element can stand for a range: min 2 and max 4 fill columns 2, 3 and 4.
            for (int c = Attr(x, "min").toInt(); c <= Attr(x, "max").toInt(); ++c) {
                s.columnWidths[c] = Attr(x, "width").toDouble();
                s.columnStyle[c] = Attr(x, "style").toInt();
            }
        } else if (n == QLatin1String("row")) {
            const int r = Attr(x, "r").toInt();
            // The highest row number, not the number of row elements: rows 1 and 5 alone give 5.
            s.rowCount = std::max(s.rowCount, r);
            // Rows without a height of their own get no entry.
            if (!Attr(x, "ht").isEmpty())
                s.rowHeights[r] = Attr(x, "ht").toDouble();
            if (!Attr(x, "s").isEmpty())
                s.rowStyle[r] = Attr(x, "s").toInt();
        } else if (n == QLatin1String("c")) {
            cell = Attr(x, "r");
            type = Attr(x, "t");
            // Entered before any text is met, so a cell that has only a style is present too.
            s.cells[cell] = QString();
            s.cellStyle[cell] = Attr(x, "s").toInt();
        } else if (n == QLatin1String("t") && !cell.isEmpty()) {
            // Text stored in the cell itself rather than in the shared list; several runs are
            // joined.
            s.cells[cell] += x.readElementText();
        } else if (n == QLatin1String("v") && !cell.isEmpty()) {
            const QString v = x.readElementText();
            // With type s the value is an index: 3 means shared[3]. Any other value is kept as
            // written, without number conversion.
            s.cells[cell] = type == QLatin1String("s") ? shared.value(v.toInt()) : v;
        } else if (n == QLatin1String("autoFilter")) {
            s.autoFilterRef = Attr(x, "ref");
        } else if (n == QLatin1String("pageMargins")) {
            for (const auto &a : x.attributes())
                s.margins[a.name().toString()] = a.value().toString();
        } else if (n == QLatin1String("printOptions")) {
            s.printGridLines = Attr(x, "gridLines");
        } else if (n == QLatin1String("pageSetup")) {
            s.orientation = Attr(x, "orientation");
        }
    }
    if (x.hasError()) {
        // Broken XML: ok stays false, though s keeps what was read up to that point.
        s.error = x.errorString();
        return s;
    }

    QXmlStreamReader w(ReadZipMember(fileName, "xl/workbook.xml", ok));
    while (!w.atEnd()) {
        w.readNext();
        if (w.isStartElement() && w.name() == QLatin1String("definedName")) {
            // Read before the text, because readElementText moves on to the end tag, where there
            // are no attributes.
            const QString name = Attr(w, "name");
            s.definedNames[name] = w.readElementText();
        }
    }
    s.ok = true;
    return s;
}
