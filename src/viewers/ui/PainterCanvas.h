#pragma once
// The print layout's drawing surface on a real device: a QPainter on the
// default printer, or on a PDF file. Text is placed by its top (the painter
// draws at the baseline, so the font's ascent is added).

#include "viewers/core/PrintCommand.h"
#include "viewers/core/PrintStrings.h"

#include <QFont>
#include <QPainter>
#include <memory>

class QPrinter;
class QPdfWriter;

class PainterCanvas : public PrintCanvas
{
public:
    void setFont(const PrintFont &font) override;
    void setPen(int grey, int width) override;
    void drawLine(QPoint from, QPoint to) override;
    void drawText(int x, int top, const QString &text) override;
    int textHeight(const QString &text) const override;
    int textWidth(const QString &text) const override;
    QString errorText() const override { return error_; }

    // The Qt font for a print font on this device.
    static QFont qtFont(const PrintFont &font);

protected:
    QPainter painter_;
    QString error_;
};

// The system's default printer.
class PrinterCanvas : public PainterCanvas
{
public:
    PrinterCanvas();
    ~PrinterCanvas() override;
    bool begin() override;
    PrintDevice device() const override;
    bool newPage() override;
    bool end() override;
    void abort() override;

private:
    std::unique_ptr<QPrinter> printer_;
};

// A4 pages at 600 dots per inch into a PDF file; the file is removed when
// the job is cancelled.
class PdfCanvas : public PainterCanvas
{
public:
    explicit PdfCanvas(const QString &path);
    ~PdfCanvas() override;
    bool begin() override;
    PrintDevice device() const override;
    bool newPage() override;
    bool end() override;
    void abort() override;

private:
    QString path_;
    std::unique_ptr<QPdfWriter> writer_;
};

class QtPrinterFactory : public PrinterFactory
{
public:
    std::unique_ptr<PrintCanvas> defaultPrinter() override;
    std::unique_ptr<PrintCanvas> pdfFile(const QString &path) override;
};
