/*
 * Prints a list of lines on the default printer or into a PDF file and tells the operator how it
 * went. Both commands go through one layout helper, so paper and PDF share font, margins, header
 * and footer. A printer job that cannot start may turn into a PDF job over the same lines, whose
 * page count then becomes the command's result. Failures and refusals end in 0.
 */
#include "viewers/core/PrintCommand.h"

#include "common/core/Dialogs.h"

namespace
{

PrintResult layOut(PrintCanvas &canvas, const QStringList &lines, const QString &headerText,
                   int charset)
{
    // PrintStrings takes the font by address, so it is held in a local that outlives the call.
    const PrintFont font = PrintSetup::bodyFont();
    return PrintStrings(canvas, lines, &font, PrintSetup::Left, PrintSetup::Right, PrintSetup::Top,
                        PrintSetup::Bottom, PrintSetup::LinesPerInch, false,
                        HeaderDrawer(headerText, charset), FooterDrawer());
}

int toPdf(PrinterFactory &printers, Dialogs &dialogs, const QStringList &lines,
          const QString &headerText, int charset)
{
    const QString path = dialogs.saveFile(
        QStringLiteral("Save as PDF"), QStringLiteral("PDF files (*.pdf)"), QStringLiteral("pdf"));
    // An empty path ends the command before a canvas is made, with no message.
    if (path.isEmpty())
        return 0;
    std::unique_ptr<PrintCanvas> pdf = printers.pdfFile(path);
    const PrintResult r = layOut(*pdf, lines, headerText, charset);
    if (!r.error.isEmpty()) {
        dialogs.error(r.error);
        return 0;
    }
    dialogs.information(QStringLiteral("%1 %2 saved to %3")
                            .arg(r.pages)
                            .arg(r.pages == 1 ? "page" : "pages")
                            .arg(path));
    return r.pages;
}

} // namespace

int PrintLinesCommand(PrinterFactory &printers, Dialogs &dialogs, const QStringList &lines,
                      const QString &headerText, int charset)
{
    std::unique_ptr<PrintCanvas> printer = printers.defaultPrinter();
    const PrintResult r = layOut(*printer, lines, headerText, charset);
    // Tested before the general error: a job that never started would otherwise be reported
    // without the PDF offer.
    if (r.notStarted) {
        dialogs.error(QStringLiteral("The printer cannot start the job: ") + r.error);
        if (dialogs.question(QStringLiteral("Save the same pages as a PDF file instead?")))
            return toPdf(printers, dialogs, lines, headerText, charset);
        return 0;
    }
    if (!r.error.isEmpty()) {
        dialogs.error(r.error);
        return 0;
    }
    dialogs.information(QString::asprintf("%d pages printed", r.pages));
    return r.pages;
}

int SaveLinesAsPdfCommand(PrinterFactory &printers, Dialogs &dialogs, const QStringList &lines,
                          const QString &headerText, int charset)
{
    return toPdf(printers, dialogs, lines, headerText, charset);
}
