/*
 * Checks the page layout and the job control of PrintStrings() on a canvas that records its calls,
 * then the print command built on top of it. The recording canvas has a fixed sheet and fixed text
 * sizes, so positions can be compared to the pixel and page counts worked out by hand. Its begun,
 * ended and aborted flags tell a job that was sent from one that was cancelled or never started.
 * The command tests swap in a printer factory and scripted dialogs, and compare the messages shown
 * to the user.
 */
#include "RecordingCanvas.h"
#include "viewers/core/PrintCommand.h"

#include "ScriptedDialogs.h"

#include <gtest/gtest.h>

namespace
{

// The default margins and 6 lines per inch give the geometry that the tests below count on: at 600
// dpi the pitch is 600 / 6 = 100 pixels.
PrintResult print(RecordingCanvas &c, const QStringList &lines, bool countOnly = false,
                  float left = 0.75f, float right = 0.5f, float top = 0.75f, float bottom = 1.0f,
                  float lpi = 6, PrintCallback header = HeaderDrawer("H"))
{
    const PrintFont font = PrintSetup::bodyFont();
    return PrintStrings(c, lines, &font, left, right, top, bottom, lpi, countOnly, header,
                        FooterDrawer());
}

QStringList numbered(int n)
{
    QStringList l;
    for (int i = 1; i <= n; ++i)
        l << QStringLiteral("line %1").arg(i);
    return l;
}

} // namespace

// 600 dpi, A4, a quarter inch the printer cannot mark: the body runs from
// (450, 450) to (4660, 6416) on the sheet, (300, 300) to (4510, 6266) on the
// printable area; the pitch is 100 pixels and 60 lines fit on a page.
TEST(PrintStrings, GeometryAt600Dpi)
{
    RecordingCanvas c;
    const PrintResult r = print(c, {"first", "second"});
    EXPECT_EQ(r.pages, 1);
    EXPECT_TRUE(r.error.isEmpty());
    // One point is 600 / 72 = 8 pixels, 1/18 inch is 33 and 1/10 inch is 60. The header rule is
    // thus at 300 - 33 = 267 and the header text, 60 high, at 300 - 60 - 60 = 180. The footer text
    // starts at 6266 + 33 = 6299; "Page 1" is 6 * 40 = 240 wide, hence x = 4510 - 240 = 4270.
    const QStringList expected = {
        "begin",
        // header: one-point grey rule 1/18 inch above the top margin, text
        // ending 1/10 inch above it
        "pen 128 8", "line p1 300,267-4510,267", "text p1 300,180 H",
        // body
        "text p1 300,300 first", "text p1 300,400 second",
        // footer: rule on the bottom margin, "Page 1" right-aligned under it
        "pen 128 8", "line p1 300,6266-4510,6266", "text p1 4270,6299 Page 1", "end"};
    EXPECT_EQ(c.calls, expected);
    // The body font is set back after each drawer.
    EXPECT_EQ(c.bodyTexts().size(), 2);
    // The texts come in drawing order: 0 is the header, 1 and 2 are the body, 3 is the footer.
    // bodyTexts() picks by font family, so it depends on the body font being set again after the
    // header.
    EXPECT_EQ(c.texts[0].font.family, QStringLiteral("Arial"));
    EXPECT_EQ(c.texts[0].font.grey, 128);
    EXPECT_EQ(c.texts[1].font, PrintSetup::bodyFont());
    EXPECT_EQ(c.texts[3].font.family, QStringLiteral("Arial"));
}

TEST(PrintStrings, PageCounts)
{
    struct Case {
        int lines;
        int pages;
        int newPages;
    };
    // The 60th line starts at 300 + 59 * 100 = 6200 and is 60 high, so it ends at 6260, within the
    // limit of 6266; a 61st needs a new page. Full pages (60 or 180 lines) must not open an empty
    // one after them, and no lines at all still count as one page.
    for (const Case &k : {Case{0, 1, 0}, Case{1, 1, 0}, Case{60, 1, 0}, Case{61, 2, 1},
                          Case{180, 3, 2}, Case{181, 4, 3}}) {
        RecordingCanvas c;
        const PrintResult r = print(c, numbered(k.lines));
        EXPECT_EQ(r.pages, k.pages) << k.lines;
        EXPECT_EQ(c.calls.count("newPage"), k.newPages) << k.lines;
        EXPECT_TRUE(c.ended) << k.lines;
        EXPECT_EQ(c.bodyTexts().size(), k.lines);
        if (k.lines == 0) {
            // Nothing drawn at all, not even header and footer.
            EXPECT_EQ(c.calls, QStringList({"begin", "end"}));
        } else {
            // The last page has its footer with the count.
            EXPECT_EQ(c.texts.last().text, QStringLiteral("Page %1").arg(k.pages));
            EXPECT_EQ(c.texts.last().page, k.pages);
            EXPECT_EQ(c.bodyTexts().last().text, QStringLiteral("line %1").arg(k.lines));
        }
    }
    // Line 61 opens page 2 at the body's top.
    RecordingCanvas c;
    print(c, numbered(61));
    EXPECT_EQ(c.bodyTexts()[60].page, 2);
    EXPECT_EQ(c.bodyTexts()[60].top, 300);
    EXPECT_EQ(c.bodyTexts()[59].top, 300 + 59 * 100);
}

TEST(PrintStrings, LongLinesRunOnAndCountOnlyCancels)
{
    RecordingCanvas c;
    const QString wide(500, QLatin1Char('x'));
    // 500 characters of 40 pixels are 20000 pixels, far wider than the body's 4210, yet the line
    // is drawn in one piece and takes one line's place. Counting only still draws on the canvas;
    // the job is aborted at the end instead of sent.
    PrintResult r = print(c, {wide}, true);
    EXPECT_EQ(r.pages, 1);
    EXPECT_EQ(c.bodyTexts()[0].text, wide);
    EXPECT_TRUE(c.aborted);
    EXPECT_FALSE(c.ended);
}

TEST(PrintStrings, HeaderThatStopsTheJob)
{
    RecordingCanvas c;
    int headers = 0;
    // Clearing cont in the header callback stops the job before the first body line. This is a
    // cancellation, not a failure: no pages, but an empty error text.
    const PrintCallback stop = [&](PrintCanvas &canvas, int, QRect area, bool &cont) {
        ++headers;
        canvas.drawText(area.left(), 0, "stop");
        cont = false;
    };
    const PrintResult r = print(c, numbered(100), false, 0.75f, 0.5f, 0.75f, 1.0f, 6, stop);
    EXPECT_EQ(r.pages, 0);
    EXPECT_TRUE(r.error.isEmpty());
    EXPECT_EQ(headers, 1);
    EXPECT_EQ(c.texts.size(), 1);
    EXPECT_TRUE(c.aborted);
    EXPECT_FALSE(c.ended);
}

TEST(PrintStrings, MarginsClampedToThePrintableArea)
{
    RecordingCanvas c;
    // 0.1 inch is 60 pixels, less than the 150 pixel border on each side.
    print(c, {"a"}, false, 0.1f, 0.1f, 0.1f, 0.1f);
    // Left and top widened to the border (printable 0), right and bottom
    // pulled back to the printable area's edge.
    EXPECT_TRUE(c.calls.contains("text p1 0,0 a")) << c.calls.join("\n").toStdString();
    EXPECT_TRUE(c.calls.contains("line p1 0,6716-4660,6716"));
}

TEST(PrintStrings, MarginsThatLeaveNoRoom)
{
    struct Case {
        const char *what;
        float left, right, top, bottom, lpi;
    };
    // The A4 sheet is 8.27 by 11.69 inches, so 5 + 4 and 6 + 6 inches of margins exceed it.
    // Margins of 5.8 + 5.8 inches take 6960 of 7016 pixels and leave 56, less than the text height
    // of 60. At 2000 lines per inch the pitch is 600 / 2000 = 0.3 pixels, which rounds to 0 and
    // would never move down the page.
    for (const Case &k : {Case{"wider than the sheet", 5, 4, 0.75f, 1, 6},
                          Case{"higher than the sheet", 0.75f, 0.5f, 6, 6, 6},
                          Case{"lower than one line", 0.75f, 0.5f, 5.8f, 5.8f, 6},
                          Case{"no pitch", 0.75f, 0.5f, 0.75f, 1, 0},
                          Case{"pitch rounds to 0", 0.75f, 0.5f, 0.75f, 1, 2000}}) {
        RecordingCanvas c;
        const PrintResult r = print(c, numbered(3), false, k.left, k.right, k.top, k.bottom, k.lpi);
        EXPECT_EQ(r.error, MarginsError) << k.what;
        EXPECT_EQ(r.pages, 0) << k.what;
        EXPECT_TRUE(c.texts.isEmpty()) << k.what;
        // The job is cancelled, not sent.
        EXPECT_TRUE(c.aborted) << k.what;
        EXPECT_FALSE(c.ended) << k.what;
    }
}

TEST(PrintStrings, NoFontIsAnError)
{
    RecordingCanvas c;
    const PrintResult r = PrintStrings(c, {"a"}, nullptr, 0.75f, 0.5f, 0.75f, 1, 6, false, {}, {});
    EXPECT_EQ(r.error, NoFontError);
    // The font is checked before the job starts, so there is nothing to abort.
    EXPECT_FALSE(c.begun);
}

TEST(PrintStrings, HeaderTexts)
{
    EXPECT_EQ(TerminalHeaderText(), QStringLiteral("VEXA PBX Terminal Window        Dorv Inc."));
    EXPECT_EQ(ArchiveHeaderText("5", QStringLiteral("Март"), "2007"),
              QStringLiteral("VEXA PBX Archive for 5 Март 2007        Dorv Inc."));
    // The leading "Open " of the caption is dropped, and three spaces instead of eight separate
    // the last part.
    EXPECT_EQ(DocumentHeaderText("Open Document ext_class.mod -> EXTENSION"),
              QStringLiteral("Document ext_class.mod -> EXTENSION   Dorv Inc."));
}

namespace
{

// Printers that hand out recording canvases.
struct RecordingPrinters : PrinterFactory {
    // Makes begin() fail, and the canvas then reports that no printer is installed;
    // printerFailsAtEnd lets the pages be drawn and fails only end().
    bool printerMissing = false;
    bool printerFailsAtEnd = false;
    QList<RecordingCanvas *> made;
    QStringList pdfPaths;
    std::unique_ptr<PrintCanvas> defaultPrinter() override
    {
        auto c = std::make_unique<RecordingCanvas>();
        c->startFails = printerMissing;
        c->endFails = printerFailsAtEnd;
        made << c.get();
        return c;
    }
    // PDF canvases do not take over the failure flags, so the PDF way works even when the printer
    // is missing.
    std::unique_ptr<PrintCanvas> pdfFile(const QString &path) override
    {
        pdfPaths << path;
        auto c = std::make_unique<RecordingCanvas>();
        made << c.get();
        return c;
    }
};

} // namespace

TEST(PrintCommand, ReportsPagesOrTheError)
{
    {
        RecordingPrinters printers;
        ScriptedDialogs dialogs;
        // 61 lines are one more than a page holds, so the plural in the message is backed by a
        // real second page.
        EXPECT_EQ(PrintLinesCommand(printers, dialogs, numbered(61), TerminalHeaderText()), 2);
        EXPECT_EQ(dialogs.shown, QStringList{"information: 2 pages printed"});
    }
    {
        // Nothing selected: one page, nothing drawn, and the word stays plural.
        RecordingPrinters printers;
        ScriptedDialogs dialogs;
        EXPECT_EQ(PrintLinesCommand(printers, dialogs, {}, TerminalHeaderText()), 1);
        EXPECT_EQ(dialogs.shown, QStringList{"information: 1 pages printed"});
    }
    {
        // A failure when the job is handed over is not "N pages printed".
        RecordingPrinters printers;
        printers.printerFailsAtEnd = true;
        ScriptedDialogs dialogs;
        // All lines were drawn by the time end() failed, but the command must still return 0.
        EXPECT_EQ(PrintLinesCommand(printers, dialogs, numbered(3), TerminalHeaderText()), 0);
        EXPECT_EQ(dialogs.shown, QStringList{"error: The printer went offline."});
    }
}

TEST(PrintCommand, NoPrinterOffersThePdf)
{
    RecordingPrinters printers;
    printers.printerMissing = true;
    ScriptedDialogs dialogs;
    dialogs.questionAnswers << true;
    dialogs.fileAnswers << "/tmp/out.pdf";
    // The return value counts the pages saved in the PDF, although the printer itself took none.
    EXPECT_EQ(PrintLinesCommand(printers, dialogs, numbered(61), TerminalHeaderText()), 2);
    EXPECT_EQ(dialogs.shown,
              QStringList({"error: The printer cannot start the job: No printer is installed.",
                           "question: Save the same pages as a PDF file instead?",
                           "saveFile: Save as PDF", "information: 2 pages saved to /tmp/out.pdf"}));
    EXPECT_EQ(printers.pdfPaths, QStringList{"/tmp/out.pdf"});

    // Declined: nothing more.
    RecordingPrinters again;
    again.printerMissing = true;
    ScriptedDialogs no;
    no.questionAnswers << false;
    // Only the error and the question are shown: without a yes, no file name is asked for and no
    // PDF canvas is made.
    EXPECT_EQ(PrintLinesCommand(again, no, numbered(3), TerminalHeaderText()), 0);
    EXPECT_EQ(no.shown.size(), 2);
    EXPECT_TRUE(again.pdfPaths.isEmpty());
}
