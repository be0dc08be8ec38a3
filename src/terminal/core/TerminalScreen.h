#pragma once
// The terminal screen's text: a list of lines, the last of which is always
// the one being assembled (CurrentLine). The receive path appends to it and
// trims its head; the operation engine and the automatic login read it; the
// view paints it. Lines are single-byte text (code page 1251).
//
// Cost: appending, reading a line and removing lines from the head are
// constant time whatever the number of lines.

#include <QByteArray>
#include <QObject>
#include <deque>

class TerminalScreen : public QObject {
    Q_OBJECT
public:
    explicit TerminalScreen(QObject *parent = nullptr);

    int lineCount() const { return int(lines_.size()); }
    // Index of the line being assembled: always the last line.
    int currentLine() const { return lineCount() - 1; }
    const QByteArray &line(int i) const { return lines_[size_t(i)]; }

    // Appends text to the line being assembled.
    void appendToCurrent(const QByteArray &text);
    // Keeps the first keep characters of the line being assembled.
    void truncateCurrent(int keep);
    // Starts a new empty line; it becomes the current line.
    void newLine();
    // Removes the first n lines (at most all but... see removeFirst docs).
    void removeFirst(int n);
    // Empties the screen and leaves one empty line.
    void clear();

    // The last characters of the screen text (the lines joined by CR LF),
    // computed from the last lines only: at most maxChars characters.
    QByteArray tailText(int maxChars) const;

    // Lines removed from the head since creation (clear() counts too); lets
    // a view keep its place while the head is trimmed.
    quint64 removedLines() const { return removed_; }

signals:
    // Something changed; views coalesce these into one repaint per burst.
    void changed();

private:
    std::deque<QByteArray> lines_;
    quint64 removed_ = 0;
};
