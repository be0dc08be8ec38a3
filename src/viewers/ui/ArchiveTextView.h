#pragma once
// The archive window's text: a read-only view over the joined bytes of a
// day (or month), kept once with their line index (ArchiveText). Only the
// lines in view are decoded and painted, so a day of hundreds of megabytes
// opens as fast as its lines can be counted.
//
// Bytes show in code page 1251, one column per byte: a NUL as its visible
// sign, other control bytes as blanks. The operator scrolls with the bars,
// the wheel and the keys (arrows, Page Up/Down, Ctrl+Home/End), selects
// with the mouse or with Shift and the keys, Ctrl+A selects all and Ctrl+C
// copies (copyRequested).

#include "common/ui/LinePaintView.h"
#include "viewers/core/ArchiveText.h"

class ArchiveTextView : public LinePaintView
{
    Q_OBJECT
public:
    explicit ArchiveTextView(QWidget *parent = nullptr);
    ~ArchiveTextView() override;

    void setBytes(const QByteArray &bytes);
    void clear() { setBytes({}); }
    const ArchiveText &text() const { return text_; }
    int lineCount() const { return text_.lineCount(); }
    // A line as the search and the clipboard see it: every byte decoded, a
    // NUL as its sign (painted, other control bytes are blanks).
    QString lineText(int i) const;
    // The whole text so, lines joined by LF (for small texts).
    QString toPlainText() const;

    // The selection as text for the clipboard and the printer, lines joined
    // by CR LF, a NUL as its sign.
    QString selectedText() const override;
    // Selects length characters from start in the lines joined by CR LF (a
    // match of the search) and brings it into sight.
    void selectJoinedRange(qint64 start, qint64 length);
    // Selects a whole line and brings it into sight.
    void selectLine(int line);

signals:
    void copyRequested();

protected:
    int viewLineCount() const override { return text_.lineCount(); }
    QByteArray viewLine(int i) const override { return text_.line(i); }
    QString viewLineText(const QByteArray &line) const override;
    QString copyText(const QByteArray &bytes) const override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void updateRange() override;
    void bringColumnIntoSight(int col);

    ArchiveText text_;
};
