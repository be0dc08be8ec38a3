#pragma once
// MemoTn's face: a read-only view of a SessionView, white fixed-pitch text
// on black, with a vertical scroll bar and mouse selection.
//
// Changes of the session text are coalesced: the view catches up at once
// after a quiet spell and at most once per frame while a host floods, so
// the socket's data is never held up by painting. It follows the end while
// the operator has it scrolled to the bottom, and otherwise keeps the same
// text in view while lines leave the head.
//
// Typing never edits it: each key press is handed on (keyPressed) for the
// window to send; Tab is such a key too, not a focus move.

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

class SessionView;

class SessionTextView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit SessionTextView(QWidget *parent = nullptr);

    void setSession(SessionView *session);

    bool hasSelection() const;
    // The selection as bytes, lines joined by CR LF.
    QByteArray selectedBytes() const;
    int firstVisibleLine() const;
    int visibleLines() const;
    quint64 refreshCount() const { return refreshes_; }
    bool catchUpPending() const { return catchUpTimer_.isActive(); }

public slots:
    void selectAll();
    void clearSelection();
    void catchUp();

signals:
    void keyPressed(QKeyEvent *event);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    // Absolute line number (removed lines included) and column.
    struct Pos {
        quint64 line = 0;
        int col = 0;
        auto operator<=>(const Pos &) const = default;
    };
    void sessionChanged();
    void updateRange();
    Pos posAt(const QPoint &p) const;

    static constexpr int FrameMs = 40;
    QPointer<SessionView> session_;
    QTimer catchUpTimer_;
    QElapsedTimer sinceCatchUp_;
    int lineHeight_ = 16, charWidth_ = 8, ascent_ = 12;
    quint64 topAbs_ = 0;
    bool following_ = true;
    bool adjusting_ = false;
    bool selecting_ = false, haveSelection_ = false;
    Pos anchor_, caret_;
    quint64 refreshes_ = 0;
};
