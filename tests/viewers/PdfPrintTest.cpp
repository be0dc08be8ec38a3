/*
 * Prints numbered lines into real PDF files and reads them back with pdfinfo and pdftotext, so
 * that page counts, headers and footers are checked in the finished file and not only in the
 * returned result. One test drives the canvas directly; the other two go through the print
 * commands, with scripted dialog answers in place of a user. Tests that read a PDF back skip
 * themselves when the poppler tools are missing.
 */
#include "ScriptedDialogs.h"
#include "viewers/core/PrintCommand.h"
#include "viewers/ui/PainterCanvas.h"

#include <QFile>
#include <QPrinterInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    // False also when the program could not be started. The placeholder then comes back as if it
    // were output, so the caller's text checks fail and show it.
    if (!p.waitForFinished(30000))
        return QStringLiteral("<%1 did not finish>").arg(program);
    return QString::fromUtf8(p.readAllStandardOutput());
}

bool havePoppler()
{
    return !QStandardPaths::findExecutable("pdfinfo").isEmpty() &&
           !QStandardPaths::findExecutable("pdftotext").isEmpty();
}

// Each line carries its number padded and plain, 7 giving "007 ALM 7 линия". The Cyrillic word
// shows whether non-Latin text survives the way through the PDF.
QStringList numbered(int n)
{
    QStringList l;
    for (int i = 1; i <= n; ++i)
        l << QStringLiteral("%1 ALM %2 линия").arg(i, 3, 10, QLatin1Char('0')).arg(i);
    return l;
}

} // namespace

// A4 at 600 dpi with no unprintable border: the body is 11.69 - 1.75 inches
// high, 59 lines of 100 pixels (the last line must fit whole).
TEST(PdfPrint, PagesAndHeadersReadBack)
{
    if (!havePoppler())
        GTEST_SKIP() << "pdfinfo/pdftotext (poppler-utils) missing";
    QTemporaryDir dir;
    const QString path = dir.filePath("archive.pdf");
    PdfCanvas canvas(path);
    const PrintFont font = PrintSetup::bodyFont();
    const QString header = ArchiveHeaderText("5", QStringLiteral("Март"), "2007");
    const PrintResult r =
        PrintStrings(canvas, numbered(120), &font, PrintSetup::Left, PrintSetup::Right,
                     PrintSetup::Top, PrintSetup::Bottom, PrintSetup::LinesPerInch, false,
                     HeaderDrawer(header, 204), FooterDrawer());
    ASSERT_TRUE(r.error.isEmpty()) << r.error.toStdString();
    const PrintDevice d = canvas.device();
    const int perPage = (d.physH - 600 - 450 - 0) / 100; // body height / pitch, rounded down
    // Rounds up: with 59 lines to a page, 120 lines need (120 + 58) / 59 = 3 pages.
    EXPECT_EQ(r.pages, (120 + perPage - 1) / perPage);
    const QString info = run("pdfinfo", {path});
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\b").arg(r.pages))))
        << info.toStdString();
    const QString text = run("pdftotext", {"-layout", path, "-"});
    // The header is drawn once on each page, so its count in the text must equal the page count.
    EXPECT_EQ(text.count(QStringLiteral("VEXA PBX Archive for 5 Март 2007")), r.pages)
        << text.toStdString();
    EXPECT_TRUE(text.contains("Dorv Inc."));
    EXPECT_TRUE(text.contains("001 ALM 1 линия"));
    EXPECT_TRUE(text.contains("120 ALM 120 линия"));
    EXPECT_TRUE(text.contains(QStringLiteral("Page %1").arg(r.pages)));
}

TEST(PdfPrint, NoPrinterOffersAPdf)
{
    // With a printer installed the job would go to it, and the error that leads to the PDF offer
    // would not come up.
    if (!QPrinterInfo::defaultPrinter().isNull())
        GTEST_SKIP() << "a printer is installed here";
    if (!havePoppler())
        GTEST_SKIP() << "pdfinfo (poppler-utils) missing";
    QTemporaryDir dir;
    QtPrinterFactory printers;
    ScriptedDialogs dialogs;
    dialogs.questionAnswers << true;
    dialogs.fileAnswers << dir.filePath("terminal.pdf");
    const int pages = PrintLinesCommand(printers, dialogs, numbered(3), TerminalHeaderText());
    EXPECT_EQ(pages, 1);
    ASSERT_EQ(dialogs.shown.size(), 4) << dialogs.shown.join("\n").toStdString();
    EXPECT_EQ(dialogs.shown[0],
              QStringLiteral("error: The printer cannot start the job: No printer is installed."));
    EXPECT_EQ(dialogs.shown[1],
              QStringLiteral("question: Save the same pages as a PDF file instead?"));
    const QString text = run("pdftotext", {"-layout", dir.filePath("terminal.pdf"), "-"});
    EXPECT_TRUE(text.contains("VEXA PBX Terminal Window")) << text.toStdString();
    EXPECT_TRUE(text.contains("Page 1"));
}

TEST(PdfPrint, UnwritablePdfIsAnError)
{
    QtPrinterFactory printers;
    ScriptedDialogs dialogs;
    dialogs.fileAnswers << "/nonexistent-folder/x.pdf";
    // 0 pages means that nothing was saved. The first dialog recorded is the question for the file
    // name, the second the error, which starts with the path.
    EXPECT_EQ(SaveLinesAsPdfCommand(printers, dialogs, {"a"}, TerminalHeaderText()), 0);
    ASSERT_EQ(dialogs.shown.size(), 2);
    EXPECT_TRUE(dialogs.shown[1].startsWith("error: /nonexistent-folder/x.pdf"));
}
