#pragma once
// The print commands of the three windows ("Copy to Printer", the
// documentation's "Ok") and "Save as PDF": lay the lines out with the
// common font, margins and footer, then tell the operator the outcome.
//
// A printer that cannot take the job (none installed, none reachable) is
// reported, and the operator may keep the same pages as a PDF file instead.

#include "viewers/core/PrintStrings.h"

#include <memory>

class Dialogs;

class PrinterFactory
{
public:
    virtual ~PrinterFactory() = default;
    // The system's default printer.
    virtual std::unique_ptr<PrintCanvas> defaultPrinter() = 0;
    // A PDF file of A4 pages at path.
    virtual std::unique_ptr<PrintCanvas> pdfFile(const QString &path) = 0;
};

// Prints on the default printer; returns the pages printed (0 after an
// error or a stop). Shows "%d pages printed" or the error.
int PrintLinesCommand(PrinterFactory &printers, Dialogs &dialogs, const QStringList &lines,
                      const QString &headerText, int charset = 1);
// Asks for a file name and saves the pages as PDF; returns the pages saved.
int SaveLinesAsPdfCommand(PrinterFactory &printers, Dialogs &dialogs, const QStringList &lines,
                          const QString &headerText, int charset = 1);
