#pragma once
// The telnet window's session text: a list of lines plus SessionLine, the
// index of the line that the host's text is written into.
//
// The host's bytes (and the operator's local echo) go through one rule,
// showReceived():
//   - a chunk whose first byte is a backspace first shortens the session
//     line by as many characters as the chunk has bytes;
//   - LF closes the text gathered so far into the session line and starts a
//     new empty line at the end, which becomes the session line;
//   - bytes 0, 1, 8 and 13 are dropped; 240..255 are the code page 1251
//     letters р..я (the session has taken the host's telnet commands out
//     before its data reaches the view);
//   - every other byte is text.
// Text for a session line that lies past the last line is lost, so every
// operation that moves SessionLine leaves it on an existing line.
//
// Bounds: a host that floods output must not grow memory without limit.
// Past MaxLines lines the oldest TrimStep lines go at once; past MaxBytes of
// text the oldest whole lines go until the text fits again (a host that
// sends no line feeds fills 64 KiB lines, and 20,000 of them would be
// 1.3 GB). Neither ever takes the session line, so SessionLine keeps naming
// the same text: the host's text only ever goes into the session line, and
// every line before it can go. A line that reaches MaxLineBytes is closed
// and the text continues on a new line, as if the host had sent a line
// break there.
//
// Changes emit changed() once per call; the view coalesces them.

#include <QByteArray>
#include <QObject>
#include <deque>

class SessionView : public QObject
{
    Q_OBJECT
public:
    static constexpr int MaxLines = 20000;
    static constexpr int TrimStep = 1000;
    static constexpr int MaxLineBytes = 64 * 1024;
    static constexpr qint64 MaxBytes = 16 * 1024 * 1024;

    explicit SessionView(QObject *parent = nullptr);

    int lineCount() const { return int(lines_.size()); }
    const QByteArray &line(int i) const { return lines_[size_t(i)]; }
    int sessionLine() const { return sessionLine_; }
    // Lines removed from the head since creation (clear() counts too); lets
    // the view keep its place while the head is trimmed.
    quint64 removedLines() const { return removed_; }
    // The bytes of text held, all lines together.
    qint64 byteCount() const { return bytes_; }
    // All lines joined by CR LF.
    QByteArray text() const;

    // The receive rule above, for the host's bytes and for the local echo.
    void showReceived(const QByteArray &bytes);
    // An empty line, the caption and an empty line, added at the end; the
    // session line stays where it was.
    void appendBlock(const QByteArray &caption);
    // Enter typed with local echo: a new empty line at the end, and the
    // session line moves down by one.
    void enterTyped();
    // "Copy to Host and Enter" with local echo: the session line moves down
    // by one; when that leaves the text, an empty line is added to hold it.
    void stepSessionLine();
    // Empties the view to one empty line, which becomes the session line: a
    // session that goes on after the clearing still has a line to write
    // into.
    void clear();

signals:
    void changed();

private:
    void appendToSession(const char *data, qsizetype size);
    void newLineAtEnd();
    void trim();

    std::deque<QByteArray> lines_;
    int sessionLine_ = 0;
    quint64 removed_ = 0;
    qint64 bytes_ = 0;
};
