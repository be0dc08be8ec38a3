#pragma once
// Printing a list of text lines: one body font, margins in inches, a fixed
// line pitch, and a header and a footer that the caller draws on each page.
//
// The layout works on a PrintCanvas, a small drawing surface with the
// device values of a page (a QPainter on a printer or a PDF writer in the
// program, a recording canvas in the tests). All positions are device
// pixels from the top-left corner of the printable area; text is placed by
// the top of its line, not its baseline.
//
// A job either runs to its end and is sent, or is cancelled: a cleared
// continue flag, an error of the layout (margins that leave no room for one
// body line, a pitch of 0) or an error of the device all cancel it, and an
// error is reported in PrintResult::error, never as a page count.

#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>

struct PrintFont {
    QString family;
    double pointSize = 8;
    int grey = 0; // 0 black, 128 the grey of the header and footer
    // The character set asked for (204 Cyrillic, 1 default). Fonts here are
    // Unicode; the value is kept for the callers that name it.
    int charset = 1;
    bool operator==(const PrintFont &o) const
    {
        return family == o.family && pointSize == o.pointSize && grey == o.grey &&
               charset == o.charset;
    }
};

// What the layout reads from the device at the start of a job.
struct PrintDevice {
    int dpiX = 0, dpiY = 0;
    int physW = 0, physH = 0; // the whole sheet
    int offX = 0, offY = 0;   // unprintable border at left and top
    int pageW = 0, pageH = 0; // printable area
};

class PrintCanvas
{
public:
    virtual ~PrintCanvas() = default;
    // Starts the job; false when it cannot start (errorText() says why).
    virtual bool begin() = 0;
    virtual PrintDevice device() const = 0;
    virtual void setFont(const PrintFont &font) = 0;
    virtual void setPen(int grey, int width) = 0;
    virtual void drawLine(QPoint from, QPoint to) = 0;
    // Text with its left edge at x and its top at top.
    virtual void drawText(int x, int top, const QString &text) = 0;
    virtual int textHeight(const QString &text) const = 0;
    virtual int textWidth(const QString &text) const = 0;
    virtual bool newPage() = 0;
    // Sends the job; false when the device failed.
    virtual bool end() = 0;
    // Cancels the job: nothing is sent.
    virtual void abort() = 0;
    virtual QString errorText() const = 0;
};

using PrintCallback =
    std::function<void(PrintCanvas &canvas, int pageNumber, QRect area, bool &continuePrinting)>;

struct PrintResult {
    int pages = 0;           // pages sent; 0 when a callback stopped the job
    QString error;           // empty unless the job failed (nothing was sent)
    bool notStarted = false; // the job could not even start (no printer)
};

inline const QString MarginsError = QStringLiteral(
    "PrintString: the supplied margins are too large, thereis no area to print left on the page.");
inline const QString NoFontError = QStringLiteral("PrintString: requires a valid aFont parameter!");

PrintResult PrintStrings(PrintCanvas &canvas, const QStringList &lines, const PrintFont *aFont,
                         float leftInches, float rightInches, float topInches, float bottomInches,
                         float linesPerInch, bool countOnly, const PrintCallback &headerCallback,
                         const PrintCallback &footerCallback);

// The page header of each window: a grey rule 1/18 inch above the top
// margin with the text above it.
PrintCallback HeaderDrawer(const QString &text, int charset = 1);
// The common footer: a grey rule on the bottom margin and "Page n" under it
// at the right.
PrintCallback FooterDrawer();

// The values every print command passes, and the header texts.
struct PrintSetup {
    static PrintFont bodyFont() { return {QStringLiteral("Courier New"), 8, 0, 1}; }
    static constexpr float Left = 0.75f, Right = 0.5f, Top = 0.75f, Bottom = 1.0f;
    static constexpr float LinesPerInch = 6;
};
QString TerminalHeaderText();
// The archive pickers' texts: day without a leading zero, the month's name,
// the four-digit year.
QString ArchiveHeaderText(const QString &day, const QString &month, const QString &year);
// The documentation window's caption without its first five characters.
QString DocumentHeaderText(const QString &caption);
// A table view of the Tables page, named by its table ("T5731").
QString TableHeaderText(const QString &table);
