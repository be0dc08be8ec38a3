/*
 * Draws the print layout through a QPainter and runs the job on a printer or into a PDF file.
 * PainterCanvas does the drawing with painter_, and the derived canvases own the paint device and
 * the job. begin() must succeed before device(), newPage() or any drawing; then end() finishes the
 * job or abort() drops it. When begin() or end() returns false, error_ holds the reason.
 */
#include "viewers/ui/PainterCanvas.h"

#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>

QFont PainterCanvas::qtFont(const PrintFont &font)
{
    QFont f(font.family);
    f.setPointSizeF(font.pointSize);
    // Where the named face is missing, keep its kind: a fixed pitch for the
    // body, a plain sans face for the header and footer.
    f.setStyleHint(font.family.startsWith(QStringLiteral("Courier")) ? QFont::TypeWriter
                                                                     : QFont::SansSerif);
    return f;
}

void PainterCanvas::setFont(const PrintFont &font)
{
    painter_.setFont(qtFont(font));
    // QPainter draws text with the pen, so the font's grey goes there. A later setPen replaces
    // that colour, and setFont must follow before more text is drawn in the font's own grey.
    QPen pen = painter_.pen();
    pen.setColor(QColor(font.grey, font.grey, font.grey));
    painter_.setPen(pen);
}

void PainterCanvas::setPen(int grey, int width)
{
    painter_.setPen(QPen(QColor(grey, grey, grey), width, Qt::SolidLine));
}

void PainterCanvas::drawLine(QPoint from, QPoint to)
{
    painter_.drawLine(from, to);
}

void PainterCanvas::drawText(int x, int top, const QString &text)
{
    // With an ascent of 90, a top of 1000 puts the baseline at 1090.
    painter_.drawText(QPoint(x, top + painter_.fontMetrics().ascent()), text);
}

int PainterCanvas::textHeight(const QString &) const
{
    return painter_.fontMetrics().height();
}

int PainterCanvas::textWidth(const QString &text) const
{
    return painter_.fontMetrics().horizontalAdvance(text);
}

PrinterCanvas::PrinterCanvas() = default;

PrinterCanvas::~PrinterCanvas()
{
    // painter_ lives in the base class and outlasts printer_, so it must be ended here, before the
    // printer goes. After a normal end() it is inactive and the job is left alone.
    if (painter_.isActive())
        abort();
}

bool PrinterCanvas::begin()
{
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull()) {
        error_ = QStringLiteral("No printer is installed.");
        return false;
    }
    printer_ = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
    printer_->setDocName(QStringLiteral("VEXA PBX"));
    if (!painter_.begin(printer_.get())) {
        error_ = QStringLiteral("The printer ") + info.printerName() +
                 QStringLiteral(" cannot start a job.");
        return false;
    }
    return true;
}

PrintDevice PrinterCanvas::device() const
{
    PrintDevice d;
    d.dpiX = printer_->logicalDpiX();
    d.dpiY = printer_->logicalDpiY();
    const QRectF paper = printer_->paperRect(QPrinter::DevicePixel);
    const QRectF page = printer_->pageRect(QPrinter::DevicePixel);
    d.physW = qRound(paper.width());
    d.physH = qRound(paper.height());
    d.offX = qRound(page.left() - paper.left());
    d.offY = qRound(page.top() - paper.top());
    d.pageW = qRound(page.width());
    d.pageH = qRound(page.height());
    return d;
}

bool PrinterCanvas::newPage()
{
    if (!printer_->newPage()) {
        error_ = QStringLiteral("The printer could not start a new page.");
        return false;
    }
    return true;
}

bool PrinterCanvas::end()
{
    // The painter is ended first, so an error raised while the job is closed can still show in the
    // state.
    if (!painter_.end() || printer_->printerState() == QPrinter::Error) {
        error_ = QStringLiteral("The printer reported an error; the pages were not printed.");
        return false;
    }
    return true;
}

void PrinterCanvas::abort()
{
    // The printer is aborted before the painter ends, since ending first would close the job
    // normally. printer_ is null when begin() found no printer.
    if (printer_)
        printer_->abort();
    if (painter_.isActive())
        painter_.end();
}

PdfCanvas::PdfCanvas(const QString &path) : path_(path) {}

PdfCanvas::~PdfCanvas()
{
    if (painter_.isActive())
        abort();
}

bool PdfCanvas::begin()
{
    // The writer creates the file only when painting starts: check first
    // that it can be written, so the operator hears why not.
    QFile probe(path_);
    // Read before the probe opens, because opening creates a missing file.
    const bool existed = probe.exists();
    // Append keeps an existing file's contents; WriteOnly alone would empty it.
    if (!probe.open(QIODevice::WriteOnly | QIODevice::Append)) {
        error_ = path_ + QStringLiteral(": ") + probe.errorString();
        return false;
    }
    probe.close();
    if (!existed)
        QFile::remove(path_);
    writer_ = std::make_unique<QPdfWriter>(path_);
    writer_->setResolution(600);
    writer_->setPageSize(QPageSize(QPageSize::A4));
    writer_->setPageMargins(QMarginsF(0, 0, 0, 0));
    writer_->setTitle(QStringLiteral("VEXA PBX"));
    writer_->setCreator(QStringLiteral("VEXA PBX"));
    if (!painter_.begin(writer_.get())) {
        error_ = path_ + QStringLiteral(": the PDF file cannot be written.");
        return false;
    }
    return true;
}

PrintDevice PdfCanvas::device() const
{
    PrintDevice d;
    const int res = writer_->resolution();
    d.dpiX = d.dpiY = res;
    // The margins are 0, so the full sheet is also the page.
    const QRect full = writer_->pageLayout().fullRectPixels(res);
    d.physW = d.pageW = full.width();
    d.physH = d.pageH = full.height();
    return d;
}

bool PdfCanvas::newPage()
{
    return writer_->newPage();
}

bool PdfCanvas::end()
{
    painter_.end();
    // The writer completes the file when painting ends, so its size can be judged only now.
    QFileInfo fi(path_);
    if (!fi.exists() || fi.size() == 0) {
        error_ = path_ + QStringLiteral(": the PDF file was not written.");
        return false;
    }
    return true;
}

void PdfCanvas::abort()
{
    if (painter_.isActive())
        painter_.end();
    // The writer is released before the removal, so that it no longer holds the file open.
    writer_.reset();
    QFile::remove(path_);
}

// The canvas is returned before begin() has run, and the caller owns it.
std::unique_ptr<PrintCanvas> QtPrinterFactory::defaultPrinter()
{
    return std::make_unique<PrinterCanvas>();
}

std::unique_ptr<PrintCanvas> QtPrinterFactory::pdfFile(const QString &path)
{
    return std::make_unique<PdfCanvas>(path);
}
