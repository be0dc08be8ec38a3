#pragma once
// The terminal screen's text: a list of lines, the last of which is always
// the one being assembled (CurrentLine). The receive path appends to it and
// trims its head; the operation engine and the automatic login read it; the
// view paints it. Lines are single-byte text (code page 1251).
//
// Cost: appending, reading a line and removing lines from the head are
// constant time whatever the number of lines (a deque of lines).
//
// Change notification: every change emits changed(), except inside an update
// (UpdateScope), which emits it once when the outermost scope ends. The
// receive path wraps each chunk in one update; the view coalesces the
// signals of a burst into one repaint.

#include <QByteArray>
#include <QObject>
#include <deque>

class TerminalScreen : public QObject
{
    Q_OBJECT
public:
    explicit TerminalScreen(QObject *parent = nullptr);

    int lineCount() const { return int(lines_.size()); }
    // Index of the line being assembled: always the last line.
    int currentLine() const { return lineCount() - 1; }
    const QByteArray &line(int i) const { return lines_[size_t(i)]; }

    // Appends text to the line being assembled.
    void appendToCurrent(const QByteArray &text);
    void appendToCurrent(const char *data, qsizetype size);
    // Keeps the first keep characters of the line being assembled.
    void truncateCurrent(int keep);
    // Starts a new empty line; it becomes the current line.
    void newLine();
    // Removes the first n lines, but never the line being assembled: at most
    // lineCount() - 1 lines go. Returns the number removed.
    int removeFirst(int n);
    // Empties the screen and leaves one empty line.
    void clear();

    // The last characters of the screen text (the lines joined by CR LF),
    // computed from the last lines only: at most maxChars characters.
    QByteArray tailText(int maxChars) const;

    // Lines removed from the head since creation (clear() counts too); lets
    // a view keep its place while the head is trimmed.
    quint64 removedLines() const { return removed_; }

    // Groups the changes made while it lives into one changed() signal.
    class UpdateScope
    {
    public:
        explicit UpdateScope(TerminalScreen &s) : s_(s) { ++s_.updateDepth_; }
        ~UpdateScope()
        {
            if (--s_.updateDepth_ == 0 && s_.pending_) {
                s_.pending_ = false;
                emit s_.changed();
            }
        }
        UpdateScope(const UpdateScope &) = delete;
        UpdateScope &operator=(const UpdateScope &) = delete;

    private:
        TerminalScreen &s_;
    };

signals:
    // Something changed; views coalesce these into one repaint per burst.
    void changed();

private:
    // Bytes reserved for each new line; the exchange's lines are up to about
    // 80 characters.
    static constexpr int LineReserve = 96;

    void touch()
    {
        if (updateDepth_ > 0)
            pending_ = true;
        else
            emit changed();
    }

    std::deque<QByteArray> lines_;
    quint64 removed_ = 0;
    int updateDepth_ = 0;
    bool pending_ = false;
};
