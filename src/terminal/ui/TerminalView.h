#pragma once
// The terminal screen on the window: a read-only view of a TerminalScreen.
//
// It paints only the lines in view, black with white text, or white with
// black text while the screen is held. Changes of the screen are coalesced:
// the view catches up once the burst of received chunks has been handled
// (a zero-timeout timer), so the receive path never waits for painting.
// While not held it follows the end; when lines leave the head it keeps its
// place on the same text.
//
// The operator's keys never edit it: each key press is handed on
// (keyPressed) for the window to send to the exchange. Scrolling by the
// operator is reported (verticalScroll) with the range maximum, position,
// lines in view and a scroll code, so the window can apply the hold rule;
// a released scroll bar or a turned wheel reports the end-of-scroll code.
// The mouse selects text for copying.

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include "terminal/core/TerminalScreen.h"

class TerminalView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    // Scroll codes reported with verticalScroll.
    enum ScrollCode {
        LineUp = 0,
        LineDown = 1,
        PageUp = 2,
        PageDown = 3,
        ThumbTrack = 5,
        Top = 6,
        Bottom = 7,
        EndScroll = 8,
    };

    explicit TerminalView(QWidget *parent = nullptr);
    ~TerminalView() override;

    void setScreen(TerminalScreen *screen);
    TerminalScreen *screen() const { return screen_; }

    bool held() const { return held_; }
    int lineHeight() const { return lineHeight_; }
    int charWidth() const { return charWidth_; }
    // Whole lines that fit in the view.
    int visibleLines() const;
    // Index of the first line in view.
    int firstVisibleLine() const;
    // The range maximum as the hold rule reads it: the last line's index.
    int scrollMaximum() const;

    bool hasSelection() const;
    // The selected text, lines joined by CR LF: as bytes (for the exchange)
    // and decoded (for the clipboard).
    QByteArray selectedBytes() const;
    QString selectedText() const;
    // Selects from (fromLine, fromCol) up to (toLine, toCol), lines as the
    // screen numbers them now, and scrolls the start into sight (the search
    // shows its match this way).
    void selectRange(int fromLine, int fromCol, int toLine, int toCol);

    // Number of coalesced catch-ups so far (each is one repaint request).
    quint64 refreshCount() const { return refreshes_; }
    // A catch-up is scheduled (changes wait for the next frame).
    bool catchUpPending() const { return catchUpTimer_.isActive(); }

public slots:
    // The screen is held (white, black text) or live (black, white text).
    void setHeld(bool held);
    void selectAll();
    void clearSelection();
    void scrollToEnd();
    // Brings the view up to date with the screen now.
    void catchUp();

signals:
    void verticalScroll(int max, int pos, int visibleLines, int code);
    // A key pressed in the view; the window sends it to the exchange.
    void keyPressed(QKeyEvent *event);
    // The view has caught up with the screen (once per burst): the window
    // refreshes its line count panel.
    void refreshed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    // A place in the text: absolute line number (lines removed from the head
    // included) and character column.
    struct Pos {
        quint64 line = 0;
        int col = 0;
        bool operator<(const Pos &o) const
        {
            return line < o.line || (line == o.line && col < o.col);
        }
        bool operator==(const Pos &o) const { return line == o.line && col == o.col; }
    };

    void screenChanged();
    void updateRange();
    void applyColours();
    void reportScroll(int code);
    Pos posAt(const QPoint &p) const;
    void selectionRange(Pos &from, Pos &to) const;

    QPointer<TerminalScreen> screen_;
    static constexpr int FrameMs = 40;
    QTimer catchUpTimer_;
    QElapsedTimer sinceCatchUp_;
    bool held_ = false;
    int lineHeight_ = 16;
    int charWidth_ = 8;
    int ascent_ = 12;
    quint64 topAbs_ = 0; // absolute number of the first line in view
    bool adjusting_ = false;
    bool selecting_ = false;
    bool haveSelection_ = false;
    Pos anchor_, caret_;
    quint64 refreshes_ = 0;
};
