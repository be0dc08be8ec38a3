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

#include "common/ui/LinePaintView.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include "terminal/core/TerminalScreen.h"

class TerminalView : public LinePaintView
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
    // The range maximum as the hold rule reads it: the last line's index.
    int scrollMaximum() const;

    // The selection (hasSelection, selectedBytes for the exchange,
    // selectedText for the clipboard, selectAll, clearSelection) is the
    // painted view's.
    // Selects from (fromLine, fromCol) up to (toLine, toCol), lines as the
    // screen numbers them now, and scrolls the start into sight (the search
    // shows its match this way).
    void selectRange(int fromLine, int fromCol, int toLine, int toCol);

public slots:
    // The screen is held (white, black text) or live (black, white text).
    void setHeld(bool held);
    void scrollToEnd();

signals:
    void verticalScroll(int max, int pos, int visibleLines, int code);
    // A key pressed in the view; the window sends it to the exchange.
    void keyPressed(QKeyEvent *event);
    // The view has caught up with the screen (once per burst): the window
    // refreshes its line count panel.
    void refreshed();

protected:
    int viewLineCount() const override;
    QByteArray viewLine(int i) const override;
    quint64 viewLineBase() const override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateRange() override;
    void caughtUp() override;
    void applyColours();
    void reportScroll(int code);

    QPointer<TerminalScreen> screen_;
    bool held_ = false;
};
