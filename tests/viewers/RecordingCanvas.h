#pragma once
// A print canvas that records every call, with the device values of a
// chosen sheet and fixed text metrics, so page layouts can be checked to
// the pixel.

#include "viewers/core/PrintStrings.h"

#include <QStringList>

class RecordingCanvas : public PrintCanvas
{
public:
    // An A4 sheet at 600 dpi with a border of 0.25 inch that the printer
    // cannot mark on any side (a typical laser printer).
    RecordingCanvas()
    {
        dev.dpiX = dev.dpiY = 600;
        dev.physW = 4960;
        dev.physH = 7016;
        dev.offX = dev.offY = 150;
        dev.pageW = dev.physW - 300;
        dev.pageH = dev.physH - 300;
    }

    PrintDevice dev;
    int lineHeight = 60; // any text's height
    int charWidth = 40;
    bool startFails = false;
    bool endFails = false;

    QStringList calls;
    struct Text {
        int page, x, top;
        QString text;
        PrintFont font;
    };
    QList<Text> texts;
    int page = 1;
    bool begun = false, ended = false, aborted = false;
    PrintFont font;

    bool begin() override
    {
        calls << "begin";
        begun = !startFails;
        return begun;
    }
    PrintDevice device() const override { return dev; }
    void setFont(const PrintFont &f) override { font = f; }
    void setPen(int grey, int width) override
    {
        calls << QStringLiteral("pen %1 %2").arg(grey).arg(width);
    }
    void drawLine(QPoint a, QPoint b) override
    {
        calls << QStringLiteral("line p%1 %2,%3-%4,%5")
                     .arg(page)
                     .arg(a.x())
                     .arg(a.y())
                     .arg(b.x())
                     .arg(b.y());
    }
    void drawText(int x, int top, const QString &text) override
    {
        calls << QStringLiteral("text p%1 %2,%3 %4").arg(page).arg(x).arg(top).arg(text);
        texts.append({page, x, top, text, font});
    }
    int textHeight(const QString &) const override { return lineHeight; }
    int textWidth(const QString &t) const override { return charWidth * int(t.size()); }
    bool newPage() override
    {
        calls << "newPage";
        ++page;
        return true;
    }
    bool end() override
    {
        calls << "end";
        ended = !endFails;
        return ended;
    }
    void abort() override
    {
        calls << "abort";
        aborted = true;
    }
    QString errorText() const override
    {
        return startFails ? QStringLiteral("No printer is installed.")
                          : QStringLiteral("The printer went offline.");
    }

    QList<Text> bodyTexts() const
    {
        QList<Text> out;
        for (const Text &t : texts)
            if (t.font.family == QLatin1String("Courier New"))
                out << t;
        return out;
    }
};
