#include "telnet/core/SessionView.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

namespace
{

using Lines = QList<QByteArray>;

// A literal that may hold NUL bytes.
template <size_t N> QByteArray bytes(const char (&s)[N])
{
    return QByteArray(s, qsizetype(N - 1));
}

Lines lines(const SessionView &v)
{
    Lines out;
    for (int i = 0; i < v.lineCount(); ++i)
        out << v.line(i);
    return out;
}

// A view holding one line with the given text, the session line on it.
void seed(SessionView &v, const QByteArray &text)
{
    v.showReceived("\n" + text);
}

struct Case {
    const char *name;
    QByteArray chunk;
    Lines expected;
    int sessionLine;
    // The result does not depend on how the bytes are cut into chunks.
    bool anySplit;
};

const QList<Case> &cases()
{
    static const QList<Case> c{
        {"cr lf ends the line; the new last line is the session line",
         "xyz\r\nuvw",
         {"abcxyz", "uvw"},
         1,
         true},
        {"two line feeds", "\n\n", {"abc", "", ""}, 2, true},
        {"a chunk of backspaces removes one character per byte", "\b\b", {"a"}, 0, true},
        {"more backspaces than characters empty the line", "\b\b\b\b\b", {""}, 0, true},
        {"leading backspace shortens by the chunk's length, then the text follows",
         "\bxy",
         {"xy"},
         0,
         false},
        {"a backspace inside the chunk is dropped", "x\by", {"abcxy"}, 0, false},
        {"bytes 3 and 24 are shown", "\x03\x18", {"abc\x03\x18"}, 0, true},
        {"0, 1 and 13 dropped; other controls and the letters 192..255 kept",
         bytes("d\x00"
               "e\x01"
               "f\rg\x1b[1m\t\x0b\x0c\x0e\x1f\xc0\xef\xf0\xfe\xff"),
         {QByteArray("abcdefg\x1b[1m\t\x0b\x0c\x0e\x1f\xc0\xef\xf0\xfe\xff")},
         0,
         true},
        {"bytes 2 to 7 are shown", "\x02\x07", {"abc\x02\x07"}, 0, true},
    };
    return c;
}

} // namespace

TEST(SessionView, ReceivedChunksWhole)
{
    for (const Case &c : cases()) {
        SessionView v;
        seed(v, "abc");
        v.showReceived(c.chunk);
        EXPECT_EQ(lines(v), c.expected) << c.name;
        EXPECT_EQ(v.sessionLine(), c.sessionLine) << c.name;
    }
}

TEST(SessionView, ReceivedChunksSplitAtEveryByte)
{
    for (const Case &c : cases()) {
        if (!c.anySplit)
            continue;
        for (qsizetype at = 1; at < c.chunk.size(); ++at) {
            SessionView v;
            seed(v, "abc");
            v.showReceived(c.chunk.left(at));
            v.showReceived(c.chunk.mid(at));
            EXPECT_EQ(lines(v), c.expected) << c.name << " split at " << at;
            EXPECT_EQ(v.sessionLine(), c.sessionLine) << c.name << " split at " << at;
        }
        SessionView v;
        seed(v, "abc");
        for (char b : c.chunk)
            v.showReceived(QByteArray(1, b));
        EXPECT_EQ(lines(v), c.expected) << c.name << " byte by byte";
    }
}

TEST(SessionView, LeadingBackspaceCountsTheChunkItArrivesIn)
{
    // The rule reads the chunk as it came from the socket: the same bytes
    // cut differently shorten the line by a different amount.
    SessionView v;
    seed(v, "abcd");
    v.showReceived("\b");
    v.showReceived("xy");
    EXPECT_EQ(lines(v), Lines{"abcxy"});
}

TEST(SessionView, TheByteCountIsTheTextHeldAfterEveryChange)
{
    // The byte bound trims by this count: one that only grows would throw
    // away text a host's backspaces and the operator's clearing had freed.
    SessionView v;
    seed(v, "");
    const auto held = [&v] {
        qint64 n = 0;
        for (int i = 0; i < v.lineCount(); ++i)
            n += v.line(i).size();
        return n;
    };
    const struct {
        const char *step;
        std::function<void()> run;
    } steps[] = {
        {"text", [&] { v.showReceived("abcdef\nghij"); }},
        {"backspaces", [&] { v.showReceived("\b\b\b"); }},
        {"more backspaces than text", [&] { v.showReceived(QByteArray(40, '\b')); }},
        {"a block", [&] { v.appendBlock("caption"); }},
        {"clear", [&] { v.clear(); }},
        {"text after the clearing", [&] { v.showReceived("xyz"); }},
    };
    for (const auto &s : steps) {
        s.run();
        EXPECT_EQ(v.byteCount(), held()) << s.step;
    }
    EXPECT_EQ(v.byteCount(), 3);
}

TEST(SessionView, OpeningBlockLeavesTheSessionLineAndTextPastTheEndIsLost)
{
    SessionView v;
    v.showReceived("lost"); // nothing to write into yet
    EXPECT_EQ(v.lineCount(), 0);
    v.appendBlock("Telnet client connected to Quick Connect -> 127.0.0.1:23");
    EXPECT_EQ(lines(v),
              (Lines{"", "Telnet client connected to Quick Connect -> 127.0.0.1:23", ""}));
    EXPECT_EQ(v.sessionLine(), 0);
    v.showReceived("login: ");
    EXPECT_EQ(v.line(0), QByteArray("login: "));
    v.showReceived("\r\n$ ");
    EXPECT_EQ(v.sessionLine(), 3);
    EXPECT_EQ(v.line(3), QByteArray("$ "));
    EXPECT_EQ(v.text(), QByteArray("login: \r\nTelnet client connected to Quick Connect -> "
                                   "127.0.0.1:23\r\n\r\n$ "));
}

TEST(SessionView, EnterAndCopyWithEnterAlwaysLeaveALineToWriteInto)
{
    SessionView v;
    seed(v, "ab");
    v.enterTyped();
    EXPECT_EQ(lines(v), (Lines{"ab", ""}));
    EXPECT_EQ(v.sessionLine(), 1);
    // Copy to Host and Enter on the last line: a line is added to hold the
    // host's answer instead of pointing past the text.
    v.stepSessionLine();
    EXPECT_EQ(v.sessionLine(), 2);
    EXPECT_EQ(v.lineCount(), 3);
    v.showReceived("answer");
    EXPECT_EQ(v.line(2), QByteArray("answer"));
    // Not on the last line: it just moves down.
    v.appendBlock("caption");
    v.stepSessionLine();
    EXPECT_EQ(v.sessionLine(), 3);
    EXPECT_EQ(v.lineCount(), 6);
}

TEST(SessionView, ClearingStartsAfreshAndTheNextSessionIsShown)
{
    SessionView v;
    seed(v, "one");
    for (int i = 0; i < 5; ++i)
        v.showReceived("\nline");
    ASSERT_EQ(v.sessionLine(), 5);
    v.clear();
    EXPECT_EQ(lines(v), Lines{""});
    EXPECT_EQ(v.sessionLine(), 0);
    // the session goes on: its text is shown
    v.showReceived("more");
    EXPECT_EQ(lines(v), Lines{"more"});
    // a new session's opening block follows
    v.clear();
    v.appendBlock("caption");
    v.showReceived("first text");
    EXPECT_EQ(lines(v), (Lines{"first text", "", "caption", ""}));
}

TEST(SessionView, AFloodIsBoundedAndTheSessionLineKeepsItsText)
{
    SessionView v;
    seed(v, "");
    QByteArray chunk;
    for (int i = 0; i < 100; ++i)
        chunk += "0123456789\r\n";
    const int total = SessionView::MaxLines * 3;
    for (int i = 0; i < total / 100; ++i)
        v.showReceived(chunk);
    v.showReceived("tail");
    EXPECT_LE(v.lineCount(), SessionView::MaxLines);
    EXPECT_GE(v.lineCount(), SessionView::MaxLines - SessionView::TrimStep);
    EXPECT_EQ(v.sessionLine(), v.lineCount() - 1);
    EXPECT_EQ(v.line(v.sessionLine()), QByteArray("tail"));
    EXPECT_EQ(v.removedLines() + quint64(v.lineCount()), quint64(total + 1));
    EXPECT_EQ(v.line(v.lineCount() - 2), QByteArray("0123456789"));

    // Lines after the session line (Enter typed with echo while the session
    // line lags behind the end) are bounded too, and the session line
    // follows its text.
    SessionView top;
    top.appendBlock("caption");
    for (int i = 0; i < SessionView::MaxLines; ++i)
        top.enterTyped(); // moves the session line one down each time
    top.showReceived("here");
    EXPECT_LE(top.lineCount(), SessionView::MaxLines);
    EXPECT_EQ(top.line(top.sessionLine()), QByteArray("here"));
}

TEST(SessionView, AnEndlessLineIsBrokenAtTheCapWithNothingLost)
{
    SessionView v;
    seed(v, "");
    const QByteArray big(SessionView::MaxLineBytes * 2 + 10, 'x');
    v.showReceived(big);
    ASSERT_EQ(v.lineCount(), 3);
    EXPECT_EQ(v.line(0).size(), SessionView::MaxLineBytes);
    EXPECT_EQ(v.line(1).size(), SessionView::MaxLineBytes);
    EXPECT_EQ(v.line(2), QByteArray(10, 'x'));
    EXPECT_EQ(v.sessionLine(), 2);
}

TEST(SessionView, TextIsBoundedByBytesTrimmingWholeLinesFromTheHead)
{
    // A host that sends no line feeds fills lines of MaxLineBytes; one with
    // 1000-byte lines reaches the byte bound long before the line bound.
    const struct {
        const char *name;
        int lineBytes; // text bytes per line as the view keeps them
        bool lineFeeds;
    } hosts[] = {{"no line feeds", SessionView::MaxLineBytes, false},
                 {"1000-byte lines", 1000, true}};
    for (const auto &h : hosts) {
        SessionView v;
        v.clear();       // one empty line to write into
        QByteArray text; // all text sent, line feeds left out
        qint64 most = 0;
        for (int chunk = 0; text.size() < 3 * SessionView::MaxBytes; ++chunk) {
            QByteArray bytes;
            while (bytes.size() < 60000) {
                // Text that differs from line to line, so a wrong cut shows.
                QByteArray line(h.lineBytes, char('a' + chunk % 26));
                const qint64 at = text.size() + bytes.size();
                line.replace(0, 8, QByteArray::number(at, 16).rightJustified(8, '0'));
                bytes += line;
                if (h.lineFeeds)
                    bytes += '\n';
            }
            v.showReceived(bytes);
            text += QByteArray(bytes).replace('\n', "");
            most = std::max(most, v.byteCount());
        }
        SCOPED_TRACE(h.name);
        EXPECT_LE(most, SessionView::MaxBytes);
        QByteArray kept;
        for (int i = 0; i < v.lineCount(); ++i)
            kept += v.line(i);
        EXPECT_EQ(v.byteCount(), kept.size());
        // The newest text, short of the bound by less than one line, cut
        // where a line began.
        EXPECT_GT(kept.size(), SessionView::MaxBytes - h.lineBytes);
        EXPECT_TRUE(text.endsWith(kept));
        EXPECT_EQ((text.size() - kept.size()) % h.lineBytes, 0);
        EXPECT_EQ(v.line(0).size(), h.lineBytes);
        EXPECT_EQ(v.sessionLine(), v.lineCount() - 1);
    }
}
