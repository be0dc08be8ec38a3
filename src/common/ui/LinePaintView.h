#pragma once
// A read-only view of lines of code page 1251 bytes that paints only the
// lines in view, in a fixed-pitch font, one column per byte.
//
// The lines come from the view below (viewLineCount, viewLine); this part
// paints them, scrolls them (vertically by line, horizontally by column
// when the horizontal scroll bar is on) and keeps the operator's selection:
// dragged with the mouse, or set by the view below. A selection is held in
// absolute line numbers (viewLineBase counts lines that have left the head),
// so it stays on the same text while the head is trimmed.
//
// Given the lines' arrival times (setLineTimes), a gutter left of the text
// shows each line's time as HH:MM:SS.mmm (blank when not known), switched
// by "Show Times" in the context menu or Alt+Shift+T; "Copy with Times" copies the
// selection with each line's time before it.

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QColor>
#include <QElapsedTimer>
#include <QString>
#include <QTimer>

#include <functional>
#include <utility>

class QAction;
class QKeyEvent;
class QMenu;

class LinePaintView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    // The key that shows or hides the times, in both views.
    static constexpr QKeyCombination TimesKey{Qt::AltModifier | Qt::ShiftModifier, Qt::Key_T};

    explicit LinePaintView(QWidget *parent = nullptr);
    ~LinePaintView() override;

    // A fixed-pitch face that carries Cyrillic, as the exchange's text needs.
    static QFont fixedFont();

    int lineHeight() const { return lineHeight_; }
    // The width of a column, in whole pixels; the view's font is drawn at
    // exactly this advance.
    int charWidth() const { return charWidth_; }
    // Whole columns that fit in the view.
    int columnsInView() const;
    // The left edge of the column shown column-th from the left, in the
    // viewport (columnX(0) is the text's left margin).
    int columnX(int column) const;
    // Whole lines that fit in the view.
    int visibleLines() const;
    // Index of the first line in view.
    int firstVisibleLine() const;

    bool hasSelection() const;
    // The selected text, lines joined by CR LF: as bytes and decoded.
    QByteArray selectedBytes() const { return selectionBytes(false); }
    virtual QString selectedText() const;
    // The first and last line of the selection as numbered now (-1, -1
    // without one).
    std::pair<int, int> selectedLines() const;

    // Number of catch-ups so far (each is one repaint request).
    quint64 refreshCount() const { return refreshes_; }
    // A catch-up is scheduled (changes wait for the next frame).
    bool catchUpPending() const { return catchUpTimer_.isActive(); }

    // A band of colour behind a line, its text then black (the alarm watch
    // marks a fault this way); an invalid colour: none. Asked only for the
    // lines being painted, with the line's absolute number and its bytes.
    using LineBand = std::function<QColor(quint64 line, const QByteArray &bytes)>;
    void setLineBand(LineBand band);

    // The time of a line (absolute number) in ms after midnight, or -1.
    using LineTime = std::function<qint32(quint64 line)>;
    void setLineTimes(LineTime times);
    bool timesShown() const { return timesShown_; }
    void setTimesShown(bool on);
    // The selection with each line's time before it ("HH:MM:SS.mmm ", blanks
    // when not known), lines joined by CR LF.
    QString selectedTextWithTimes() const;
    // Adds "Show Times" and "Copy with Times" to the view's context menu.
    void addTimesActions(QMenu *menu);
    // The width of the times gutter in pixels (0 when hidden).
    int gutterWidth() const;

signals:
    // The times were shown or hidden.
    void timesShownChanged(bool on);

public slots:
    void selectAll();
    void clearSelection();
    // Brings the view up to date with the lines below now.
    void catchUp();

protected:
    // A place in the text: absolute line number and column.
    struct Pos {
        quint64 line = 0;
        int col = 0;
        bool operator<(const Pos &o) const
        {
            return line < o.line || (line == o.line && col < o.col);
        }
        bool operator==(const Pos &o) const { return line == o.line && col == o.col; }
    };

    virtual int viewLineCount() const = 0;
    virtual QByteArray viewLine(int i) const = 0;
    // Lines that have left the head so far.
    virtual quint64 viewLineBase() const { return 0; }
    // The line as painted: one character per byte, control bytes as blanks.
    virtual QString viewLineText(const QByteArray &line) const;
    // Bytes as the clipboard gets them.
    virtual QString copyText(const QByteArray &bytes) const;
    // Alt+Shift+T: the times gutter on or off. True when the key was taken.
    // (Alt+T is the terminal page's tab.)
    bool timesKey(QKeyEvent *event);

    // A flood must not turn into a repaint per read: the view catches up at
    // once after a quiet spell (a typed key's echo shows without delay), and
    // at most once per frame while data keeps coming.
    void scheduleCatchUp();
    // What a catch-up (and a resize) does before the repaint: the scroll
    // range follows the lines below. After a catch-up, caughtUp() runs.
    virtual void updateRange() {}
    virtual void caughtUp() {}
    // Fits the vertical scroll bar to the lines below, a step per line: at
    // the end when followEnd, else with the same text kept at the top while
    // lines leave the head.
    void fitVerticalRange(bool followEnd);
    // The scroll bar is being fitted, not moved by the operator.
    bool fittingRange() const { return fitting_; }

    void setColours(const QColor &background, const QColor &text);
    // The horizontal scroll range for lines of up to columns characters.
    void setColumnCount(int columns);
    // Selects from anchor to caret (lines as numbered now, columns clamped
    // to their lines) and brings the start into sight.
    void setSelection(int fromLine, int fromCol, int toLine, int toCol);
    // Scrolls so line is in view (centred when it was out of sight).
    void bringLineIntoSight(int line);
    void selectionRange(Pos &from, Pos &to) const;
    // The line and the column boundary nearest to a point of the viewport.
    Pos posAt(const QPoint &p) const;

    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent *event) override;

    bool selecting_ = false;
    bool haveSelection_ = false;
    Pos anchor_, caret_;

private:
    static constexpr int FrameMs = 40;
    QTimer catchUpTimer_;
    QElapsedTimer sinceCatchUp_;
    quint64 refreshes_ = 0;
    quint64 topAbs_ = 0; // absolute number of the line at the top
    bool fitting_ = false;
    int lineHeight_ = 16;
    int charWidth_ = 8;
    int ascent_ = 12;
    QColor background_ = Qt::black;
    QColor text_ = Qt::white;
    LineBand band_;
    LineTime times_;
    bool timesShown_ = false;
    QAction *showTimes_ = nullptr;
    QAction *copyWithTimes_ = nullptr;
    QByteArray selectionBytes(bool withTimes) const;
};
