#pragma once
// MemoTn's face: a read-only view of a SessionView, white fixed-pitch text
// on black, with a vertical scroll bar, a horizontal one while a line is
// wider than the view, and mouse selection.
//
// Changes of the session text are coalesced: the view catches up at once
// after a quiet spell and at most once per frame while a host floods, so
// the socket's data is never held up by painting. It follows the end while
// the operator has it scrolled to the bottom, and otherwise keeps the same
// text in view while lines leave the head.
//
// Typing never edits it: each key press is handed on (keyPressed) for the
// window to send; Tab is such a key too, not a focus move.

#include "common/ui/LinePaintView.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

class SessionView;

class SessionTextView : public LinePaintView
{
    Q_OBJECT
public:
    explicit SessionTextView(QWidget *parent = nullptr);

    void setSession(SessionView *session);

    // The selection (hasSelection, selectedBytes with lines joined by CR
    // LF, selectAll, clearSelection) and the painting are the painted
    // view's.
signals:
    void keyPressed(QKeyEvent *event);

protected:
    int viewLineCount() const override;
    QByteArray viewLine(int i) const override;
    quint64 viewLineBase() const override;
    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void updateRange() override;

    QPointer<SessionView> session_;
    bool following_ = true;
};
