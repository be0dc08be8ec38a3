/*
 * Lays lines out page by page on a canvas, then sends or cancels the job. PrintStrings turns the
 * inch margins into a body rectangle with a header band above and a footer band below; each page
 * then gets the header callback, the lines that fit and the footer callback. The callbacks share
 * one continue flag with the loop, and clearing it cancels the whole job. HeaderDrawer and
 * FooterDrawer build such callbacks but leave the flag alone.
 */
#include "viewers/core/PrintStrings.h"

#include <cmath>

namespace
{

int roundToInt(double v)
{
    return int(std::lround(v));
}

} // namespace

PrintResult PrintStrings(PrintCanvas &canvas, const QStringList &lines, const PrintFont *aFont,
                         float leftInches, float rightInches, float topInches, float bottomInches,
                         float linesPerInch, bool countOnly, const PrintCallback &headerCallback,
                         const PrintCallback &footerCallback)
{
    PrintResult r;
    if (!aFont) {
        r.error = NoFontError;
        return r;
    }
    bool cont = true;
    int page = 1;
    int index = 0;
    if (!canvas.begin()) {
        r.notStarted = true;
        r.error = canvas.errorText();
        return r;
    }
    const PrintDevice d = canvas.device();
    // Edges are measured from the sheet's corner and pulled in to the printable area. At 600 dpi a
    // left margin of 0.75 inch is pixel 450; with offX 100 it becomes 350 in the canvas
    // coordinates of body.
    int left = roundToInt(d.dpiX * double(leftInches));
    if (left < d.offX)
        left = d.offX;
    int top = roundToInt(d.dpiY * double(topInches));
    if (top < d.offY)
        top = d.offY;
    int right = d.physW - roundToInt(d.dpiX * double(rightInches));
    if (d.pageW + d.offX < right)
        right = d.pageW + d.offX;
    int bottom = d.physH - roundToInt(d.dpiY * double(bottomInches));
    if (d.pageH + d.offY < bottom)
        bottom = d.pageH + d.offY;

    const int pitch = linesPerInch > 0 ? roundToInt(d.dpiY / double(linesPerInch)) : 0;
    canvas.setFont(*aFont);
    const int lineHeight = canvas.textHeight(QStringLiteral("Ay"));
    // A body lower than one line, or no pitch, would start pages without
    // end: both count as margins that leave nothing to print on.
    if (left >= right || top >= bottom || pitch <= 0 || top > bottom - lineHeight) {
        canvas.abort();
        r.error = MarginsError;
        return r;
    }
    const QRect body(QPoint(left - d.offX, top - d.offY), QPoint(right - d.offX, bottom - d.offY));
    // QRect's right and bottom are inclusive: keep the computed edges as
    // they are.
    const QRect header(QPoint(body.left(), 0), QPoint(body.right(), body.top()));
    const QRect footer(QPoint(body.left(), body.bottom()), QPoint(body.right(), d.pageH));

    while (index < lines.size() && cont) {
        if (headerCallback) {
            headerCallback(canvas, page, header, cont);
            // The callback may have left another font set, and the lines need the body font back.
            canvas.setFont(*aFont);
        }
        if (!cont)
            break;
        int y = body.top();
        // The margins check leaves room for at least one line, so each page moves index on. With
        // top 350, bottom 6000, line height 90 and pitch 100 the last y is 5850, which makes 56
        // lines.
        while (index < lines.size() && y <= body.bottom() - lineHeight) {
            canvas.drawText(body.left(), y, lines[index]);
            ++index;
            y += pitch;
        }
        if (footerCallback) {
            footerCallback(canvas, page, footer, cont);
            canvas.setFont(*aFont);
        }
        // A new page starts only while lines remain, so a list that just fills a page leaves no
        // blank one behind.
        if (index < lines.size() && cont) {
            ++page;
            if (!canvas.newPage()) {
                canvas.abort();
                r.error = canvas.errorText();
                return r;
            }
        }
    }
    // A counting run goes through the same pages and callbacks, then cancels the job yet still
    // returns the page number; a cleared flag returns 0.
    if (cont && !countOnly) {
        if (!canvas.end()) {
            r.error = canvas.errorText();
            return r;
        }
    } else {
        canvas.abort();
    }
    r.pages = cont ? page : 0;
    return r;
}

PrintCallback HeaderDrawer(const QString &text, int charset)
{
    return [text, charset](PrintCanvas &canvas, int, QRect area, bool &) {
        const int d = canvas.device().dpiY;
        canvas.setPen(128, roundToInt(d / 72.0));
        const int y = area.bottom() - d / 18;
        canvas.drawLine(QPoint(area.left(), y), QPoint(area.right(), y));
        // Set before textHeight is asked, as the text is placed by its foot: at 600 dpi that is 60
        // pixels above the area's bottom, 27 above the rule.
        canvas.setFont(PrintFont{QStringLiteral("Arial"), 8, 128, charset});
        canvas.drawText(area.left(),
                        area.bottom() - d / 10 - canvas.textHeight(QStringLiteral("W")), text);
    };
}

PrintCallback FooterDrawer()
{
    return [](PrintCanvas &canvas, int pageNumber, QRect area, bool &) {
        const int d = canvas.device().dpiY;
        canvas.setPen(128, roundToInt(d / 72.0));
        canvas.drawLine(QPoint(area.left(), area.top()), QPoint(area.right(), area.top()));
        const QString text = QStringLiteral("Page %1").arg(pageNumber);
        // Set before textWidth, whose result is the shift that makes the text end at the right
        // edge.
        canvas.setFont(PrintFont{QStringLiteral("Arial"), 8, 128, 1});
        canvas.drawText(area.right() - canvas.textWidth(text), area.top() + d / 18, text);
    };
}

QString TerminalHeaderText()
{
    return QStringLiteral("VEXA PBX Terminal Window        Dorv Inc.");
}

QString TableHeaderText(const QString &table)
{
    return QStringLiteral("VEXA PBX Table %1        Dorv Inc.").arg(table);
}

QString ArchiveHeaderText(const QString &day, const QString &month, const QString &year)
{
    return QStringLiteral("VEXA PBX Archive for ") + day + QLatin1Char(' ') + month +
           QLatin1Char(' ') + year + QStringLiteral("        Dorv Inc.");
}

QString DocumentHeaderText(const QString &caption)
{
    // A caption of five characters or fewer leaves only the fixed ending.
    return caption.mid(5) + QStringLiteral("   Dorv Inc.");
}
