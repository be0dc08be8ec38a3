/*
 * Feeds byte chunks into a receive path and compares what ends up on the screen, in the day's
 * capture file and in the signals and hooks. A chunk normally goes straight to the screen, and a
 * line is written to the file when its line feed arrives; in the hold the bytes collect in a
 * buffer and are replayed on release. Rig joins the path to a real temporary folder and a hand-set
 * clock, so days change on demand. Most tests build their own Rig, feed it, and read screen and
 * file back. The state to watch is the open current line, which lives across chunks, holds, losses
 * and midnight.
 */
#include "terminal/core/ReceivePath.h"

#include "ScriptedDialogs.h"
#include "common/core/Clock.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

// A receive path with a real capture file in a temporary program folder.
struct Rig {
    // The order of the members matters: files is built from the folder's path and the clock, and
    // path from screen and files. Destruction runs backwards, so the path goes first and the
    // folder is removed last, after the files object is gone.
    QTemporaryDir dir;
    ManualClock clock{QDateTime(QDate(2007, 3, 5), QTime(10, 0))};
    TerminalScreen screen;
    CaptureFiles files{dir.path(), clock};
    ReceivePath path{screen, &files};
    // The hook set in the constructor reads this flag anew on each call, so a test can start and
    // end an operation just by changing it.
    bool operation = false;
    QStringList errors;

    Rig()
    {
        // An empty text means that the file was opened. EXPECT is used because a fatal ASSERT
        // returns from its function, which does not work in a constructor.
        EXPECT_EQ(files.switchOnForToday(), QString());
        path.operationRunning = [this] { return operation; };
        QObject::connect(&path, &ReceivePath::ioError, [this](const QString &e) { errors << e; });
    }
    void feed(const QList<QByteArray> &chunks)
    {
        for (const QByteArray &c : chunks)
            path.SerialPortNG1RxClusterEvent(c);
    }
    // Chunks of at most 12 bytes, as the link delivers them.
    void feedStream(const QByteArray &bytes)
    {
        for (qsizetype at = 0; at < bytes.size(); at += 12)
            path.SerialPortNG1RxClusterEvent(bytes.mid(at, 12));
    }
    // Includes the unfinished current line as the last entry. After a stream that ends with a line
    // feed the list therefore ends with an empty element: "AB\r\n" gives "AB" and "".
    QList<QByteArray> lines() const
    {
        QList<QByteArray> out;
        for (int i = 0; i < screen.lineCount(); ++i)
            out << screen.line(i);
        return out;
    }
    // Opens the file a second time by its current path, so it sees only what has really been
    // written out, and after a change of day it reads the new file. "<missing>" keeps a file that
    // cannot be opened apart from an empty one.
    QByteArray captured() const
    {
        QFile f(files.capturePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // Makes a fresh screen count lines long, with the empty current line as the last: fillLines(4)
    // gives "0", "1", "2" and "". It writes to the screen directly, so nothing is trimmed or
    // captured. The numbers show later which lines were cut from the top.
    void fillLines(int count)
    {
        for (int i = 1; i < count; ++i) {
            screen.appendToCurrent(QByteArray::number(i - 1));
            screen.newLine();
        }
    }
};

// Byte streams whose result does not depend on where the chunks end; each is
// fed whole, split in two at every byte, and one byte at a time.
struct StreamCase {
    // Start text is placed on the screen without passing through the path. The expected capture
    // holds completed lines only, each ended with CR LF even where the stream had a bare line
    // feed.
    const char *name;
    QByteArray start; // text already on the current line
    QByteArray stream;
    QList<QByteArray> lines;
    QByteArray capture;
    bool prompt;
};

const QList<StreamCase> &streamCases()
{
    // Carriage returns are dropped wherever they stand; escape, bell and bytes above 127 are kept.
    // The selection prompt counts only at the start of a line, with at least one character after
    // the colon and its two spaces, and once the line feed has come. The five prompt cases each
    // move one of these conditions.
    static const QList<StreamCase> cases = {
        {"CrLfEndsLineAndDropsCr", "", "AB\r\nC", {"AB", "C"}, "AB\r\n", false},
        {"LineInPiecesWrittenOnceComplete",
         "",
         "force ext nr 2345 oos.\r\n",
         {"force ext nr 2345 oos.", ""},
         "force ext nr 2345 oos.\r\n",
         false},
        {"AppendsToTextAlreadyThere",
         "sl ol",
         " 5.\r\nPassword?",
         {"sl ol 5.", "Password?"},
         "sl ol 5.\r\n",
         false},
        {"LoneCrAndControlBytesKept",
         "",
         "a\rb\x1b[c\x07\n",
         {"ab\x1b[c\x07", ""},
         "ab\x1b[c\x07\r\n",
         false},
        {"EmptyLines", "", "\n\r\n\n", {"", "", "", ""}, "\r\n\r\n\r\n", false},
        {"SelectionPromptExact",
         "",
         "Input selection? (return to go back)  :  1\r\n",
         {"Input selection? (return to go back)  :  1", ""},
         "Input selection? (return to go back)  :  1\r\n",
         true},
        {"SelectionPromptWithMore",
         "",
         "Input selection? (return to go back)  :  12\n",
         {"Input selection? (return to go back)  :  12", ""},
         "Input selection? (return to go back)  :  12\r\n",
         true},
        {"SelectionPromptAfterSpaceIgnored",
         "",
         " Input selection? (return to go back)  :  1\n",
         {" Input selection? (return to go back)  :  1", ""},
         " Input selection? (return to go back)  :  1\r\n",
         false},
        {"SelectionPromptNeedsItsLineFeed",
         "",
         "Input selection? (return to go back)  :  1",
         {"Input selection? (return to go back)  :  1"},
         "",
         false},
        {"SelectionPromptShortIgnored",
         "",
         "Input selection? (return to go back)  : \n",
         {"Input selection? (return to go back)  : ", ""},
         "Input selection? (return to go back)  : \r\n",
         false},
        {"Cp1251BytesKept",
         "",
         "\xc0\xc1\xc2\r\n\xff",
         {"\xc0\xc1\xc2", "\xff"},
         "\xc0\xc1\xc2\r\n",
         false},
    };
    return cases;
}

void expectCase(const StreamCase &c, const QList<QByteArray> &chunks, const QString &how)
{
    Rig rig;
    // The start text bypasses the path and still appears in the expected capture, as in "sl ol"
    // followed by " 5.". The line written to the file is thus the whole screen line at its
    // completion, not just the bytes of the last chunk.
    rig.screen.appendToCurrent(c.start);
    rig.feed(chunks);
    EXPECT_EQ(rig.lines(), c.lines) << c.name << " " << how.toStdString();
    EXPECT_EQ(rig.captured(), c.capture) << c.name << " " << how.toStdString();
    EXPECT_EQ(rig.path.selectionPromptSeen(), c.prompt) << c.name << " " << how.toStdString();
    EXPECT_EQ(rig.screen.currentLine(), rig.screen.lineCount() - 1);
}

// Cuts bytes into link chunks (at most 12 bytes).
QList<QByteArray> chunked(const QByteArray &bytes)
{
    QList<QByteArray> out;
    // The last chunk may be shorter: 25 bytes give chunks of 12, 12 and 1. No bytes give an empty
    // list, so there is no chunk at all.
    for (qsizetype at = 0; at < bytes.size(); at += 12)
        out << bytes.mid(at, 12);
    return out;
}

} // namespace

// Any state that is lost between two chunks shows up here. "AB\r\nC" runs six times: whole, split
// at 1 to 4, and byte by byte. The split at 3 parts the carriage return from its line feed, and
// the line must still end once and without the CR.
TEST(ReceivePath, StreamsWholeAndSplitAtEveryByte)
{
    for (const StreamCase &c : streamCases()) {
        expectCase(c, chunked(c.stream), "whole");
        for (qsizetype k = 1; k < c.stream.size(); ++k)
            expectCase(c, chunked(c.stream.left(k)) + chunked(c.stream.mid(k)),
                       QStringLiteral("split at %1").arg(k));
        QList<QByteArray> bytes;
        for (char ch : c.stream)
            bytes << QByteArray(1, ch);
        expectCase(c, bytes, "byte by byte");
    }
}

// A chunk that starts with backspace first cuts as many characters as it has
// bytes; backspaces themselves never reach the screen.
TEST(ReceivePath, BackspaceChunks)
{
    struct Case {
        const char *name;
        QByteArray start;
        QList<QByteArray> chunks;
        QByteArray line;
    };
    // The number of characters cut is the length of the chunk. "\b \b" has three bytes, so "ABCDE"
    // becomes "AB", and the space inside is then added: "AB ". Sent as three chunks, the first
    // backspace cuts one character, the space is added, and the last backspace cuts that space,
    // leaving "ABCD". A backspace that is not the first byte cuts nothing.
    const QList<Case> cases = {
        {"BsSpaceBs", "ABCDE", {"\b \b"}, "AB "},
        {"CutsChunkLengthNotBackspaceCount", "ABCDEFGH", {"\bxy"}, "ABCDExy"},
        {"CutBeyondStartEmptiesLine", "AB", {"\b\b\bxyz"}, "xyz"},
        {"ExactLengthEmpties", "ABC", {"\b\b\b"}, ""},
        {"BackspaceInsideChunkOnlyDropped", "ABC", {"x\by"}, "ABCxy"},
        {"SplitBsSpaceBs", "ABCDE", {"\b", " ", "\b"}, "ABCD"},
        {"EmptyChunkChangesNothing", "ABC", {""}, "ABC"},
        {"CutThenLineFeed", "ABCD", {"\b\r\n"}, "A"},
    };
    for (const Case &c : cases) {
        Rig rig;
        rig.screen.appendToCurrent(c.start);
        rig.feed(c.chunks);
        const int last = c.name == QByteArray("CutThenLineFeed") ? 0 : rig.screen.currentLine();
        EXPECT_EQ(rig.screen.line(last), c.line) << c.name;
    }
    // The cut line is what reaches the capture file.
    Rig rig;
    rig.screen.appendToCurrent("ABCD");
    rig.feed({"\b\r\n"});
    EXPECT_EQ(rig.captured(), QByteArray("A\r\n"));
}

TEST(ReceivePath, TrimsTwentyLinesOnlyWhenCurrentLinePassesTheLimit)
{
    struct Case {
        int lines;
        int afterChunk;
    };
    // LineLimit 1000: 1002 lines (CurrentLine 1001) lose lines 0-19 before
    // the chunk's own line is added; 1001 lines lose nothing.
    for (const Case &c : {Case{1002, 983}, Case{1001, 1002}}) {
        Rig rig;
        rig.path.setLineLimit(1000);
        rig.fillLines(c.lines);
        rig.feed({"tail\r\n"});
        // 1002 lines less 20 are 982, and the line feed of "tail" opens one more, which makes 983.
        // The first line left is then "20". With 1001 lines CurrentLine is 1000, equal to the
        // limit and not past it, so the count just grows to 1002.
        EXPECT_EQ(rig.screen.lineCount(), c.afterChunk) << c.lines;
        if (c.lines == 1002)
            EXPECT_EQ(rig.screen.line(0), QByteArray("20"));
        else
            EXPECT_EQ(rig.screen.line(0), QByteArray("0"));
        // The last line is the empty one opened by the line feed, so "tail" stands one before it.
        EXPECT_EQ(rig.screen.line(rig.screen.lineCount() - 2), QByteArray("tail"));
    }
}

TEST(ReceivePath, TrimmingWaitsWhileAnOperationRuns)
{
    Rig rig;
    rig.path.setLineLimit(1000);
    rig.fillLines(1000);
    rig.operation = true;
    for (int i = 0; i < 100; ++i)
        rig.feed({"E0\r\n"});
    EXPECT_EQ(rig.screen.lineCount(), 1100);
    rig.operation = false;
    // Once the operation is over the screen does not shrink in one go: each chunk takes away at
    // most 20 lines, so 1100 becomes 1080 and then 1060.
    rig.feed({"x"});
    EXPECT_EQ(rig.screen.lineCount(), 1080);
    rig.feed({"y"});
    EXPECT_EQ(rig.screen.lineCount(), 1060);
    // Three of these ten chunks still trim, from 1060 to 1040, 1020 and 1000. After that
    // CurrentLine is 999 and the others leave the count alone.
    for (int i = 0; i < 10; ++i)
        rig.feed({"z"});
    EXPECT_EQ(rig.screen.lineCount(), 1000); // CurrentLine 999 is below the limit
    rig.feed({"z"});
    EXPECT_EQ(rig.screen.lineCount(), 1000);
    // Trimming takes lines from the top, so the text collected on the current line survives all of
    // it: x, y and the eleven z.
    EXPECT_EQ(rig.screen.line(rig.screen.currentLine()), QByteArray("xy") + QByteArray(11, 'z'));
}

TEST(ReceivePath, LineLimitBelowTwentyNeverRemovesMoreThanThereIs)
{
    Rig rig;
    rig.path.setLineLimit(5);
    // CurrentLine is 7 and above the limit of 5, so 20 lines are due where only 7 stand above the
    // current one. The cut has to stop there; otherwise "cur" would be lost and "rent" would
    // complete a broken line.
    rig.fillLines(8);
    rig.screen.appendToCurrent("cur");
    rig.feed({"rent\n", "next"});
    // 8 lines: all but the current went; then "current" completed.
    ASSERT_EQ(rig.screen.lineCount(), 2);
    EXPECT_EQ(rig.screen.line(0), QByteArray("current"));
    EXPECT_EQ(rig.screen.line(1), QByteArray("next"));
    EXPECT_EQ(rig.captured(), QByteArray("current\r\n"));
}

TEST(ReceivePath, TheRemoteServicesSeeEveryChunkEvenInTheHold)
{
    Rig rig;
    QList<QByteArray> chunks;
    // Joins each chunk with the screen's current line at the moment of the call, which proves the
    // order. "one|" shows a screen still empty, and "two\n|one" shows that the hook also runs
    // while the chunk itself is held back.
    rig.path.remoteServices = [&](const QByteArray &c) {
        // before the screen has the chunk
        chunks << c + "|" + rig.screen.line(rig.screen.currentLine());
    };
    rig.feed({"one"});
    rig.path.CaptureClick();
    rig.feed({"two\n"});
    EXPECT_EQ(chunks, (QList<QByteArray>{"one|", "two\n|one"}));
}

TEST(ReceivePath, HoldKeepsScreenStillAndReplayWritesCompleteLines)
{
    Rig rig;
    // Leaves "par" open on the screen when the hold starts. The replay has to continue that line,
    // so the file gets "partial" and not two fragments.
    rig.feed({"before\r\npar"});
    rig.path.CaptureClick();
    EXPECT_TRUE(rig.path.captureView());
    EXPECT_EQ(rig.path.viewText(), QStringLiteral("Capture"));
    EXPECT_EQ(rig.path.captureHint(), QStringLiteral("Exit Capture"));
    const QByteArray held = "tial\r\nInput selection? (return to go back)  :  1\nx\by\r\nlast";
    rig.feedStream(held);
    EXPECT_EQ(rig.lines(), (QList<QByteArray>{"before", "par"}));
    EXPECT_EQ(rig.captured(), QByteArray("before\r\n"));
    // The buffer keeps the raw bytes, carriage returns and the backspace included; they are
    // interpreted at the replay.
    EXPECT_EQ(rig.path.captureBuffer(), held);

    // Starts as true, so finding it false proves that the signal came with the release. The
    // connection is made after the hold began and sees only its end.
    bool heldSignal = true;
    QObject::connect(&rig.path, &ReceivePath::holdChanged, [&](bool h) { heldSignal = h; });
    rig.path.CaptureClick();
    EXPECT_FALSE(heldSignal);
    EXPECT_FALSE(rig.path.captureView());
    EXPECT_EQ(rig.path.viewText(), QStringLiteral("Normal"));
    EXPECT_EQ(rig.path.captureHint(), QStringLiteral("View Capture"));
    EXPECT_TRUE(rig.path.captureBuffer().isEmpty());
    // The replay keeps backspace as a character and skips the prompt check.
    EXPECT_EQ(rig.lines(),
              (QList<QByteArray>{"before", "partial", "Input selection? (return to go back)  :  1",
                                 "x\by", "last"}));
    EXPECT_FALSE(rig.path.selectionPromptSeen());
    EXPECT_EQ(rig.captured(), QByteArray("before\r\npartial\r\nInput selection? (return to go "
                                         "back)  :  1\r\nx\by\r\n"));
    EXPECT_EQ(rig.path.linesText(), QStringLiteral("Lines 5"));
}

// Without an end of line at the loss, the first record after the return would be glued to the cut
// one. The cases vary where the cut falls: on the screen, in the hold buffer, or exactly at a line
// end that must not be doubled.
TEST(ReceivePath, ALossEndsTheLineItCutAlsoInTheHold)
{
    const struct {
        const char *name;
        bool hold;
        QList<QByteArray> before; // fed before the loss (the hold starts after the first)
    } cases[] = {
        {"cut mid-line", false, {"S0005789 serial", " record "}},
        {"cut mid-line while held", true, {"OK\r\n", "S0005789 serial record "}},
        {"cut mid-line before the hold", true, {"S0005789 serial record ", ""}},
        {"cut at a line end", false, {"S0005789 serial record \r\n", ""}},
        {"cut at a line end while held", true, {"OK\r\n", "S0005789 serial record \r\n"}},
        // nothing held and no line open: there is no line to end
        {"cut at a line end before the hold", true, {"S0005789 serial record \r\n", ""}},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        Rig rig;
        QList<QByteArray> completed; // what the alarm watch is handed
        rig.path.lineCompleted = [&](const QByteArray &line, quint64) { completed.append(line); };
        rig.feed({k.before[0]});
        // The hold starts between the two chunks. In the case "before the hold" the cut line is
        // therefore open on the screen while the buffer is empty, and the loss must still end it.
        if (k.hold)
            rig.path.CaptureClick();
        rig.feed({k.before[1]});
        // In the hold the end of the line has to wait its turn as the bytes do, so the file is
        // compared only after the second click has replayed everything.
        rig.path.lineBroken();
        rig.path.lineBroken(); // a second loss adds no empty line
        if (!k.hold) {         // the cut line is watched at the loss, not when the line returns
            ASSERT_FALSE(completed.isEmpty());
            EXPECT_EQ(completed.last(), QByteArray("S0005789 serial record "));
        }
        rig.feed({"S0006000 back\r\n"});
        if (k.hold)
            rig.path.CaptureClick();
        const QByteArray out = rig.captured();
        // Only the end is compared because two cases start with "OK". The two records must follow
        // each other directly, so an empty line added by the second loss would fail here.
        EXPECT_TRUE(out.endsWith("S0005789 serial record \r\nS0006000 back\r\n"))
            << out.toStdString();
        EXPECT_EQ(rig.lines().last(), QByteArray());
        ASSERT_GE(completed.size(), 2);
        EXPECT_EQ(completed.mid(completed.size() - 2),
                  (QList<QByteArray>{"S0005789 serial record ", "S0006000 back"}));
    }
}

TEST(ReceivePath, ReplayTrimsBeforeEachCharacter)
{
    Rig rig;
    rig.path.setLineLimit(100);
    // The replay checks the limit before each character. "a\n" makes 102 lines, 20 go before "b",
    // and the line feed after "b" brings 82 to 83. By then CurrentLine is 82 and nothing more is
    // cut.
    rig.fillLines(101); // CurrentLine 100: not yet above the limit
    rig.path.CaptureClick();
    rig.feed({"a\nb\nc"});
    rig.path.CaptureClick();
    // After "a\n" CurrentLine is 101, so 20 lines go before "b".
    EXPECT_EQ(rig.screen.lineCount(), 83);
    EXPECT_EQ(rig.screen.line(rig.screen.currentLine()), QByteArray("c"));

    // A screen that an operation let grow far past the limit loses 20 lines
    // before every replayed character, not once per line.
    Rig grown;
    grown.path.setLineLimit(100);
    grown.fillLines(200); // CurrentLine 199
    grown.path.CaptureClick();
    grown.feed({"abc"});
    grown.path.CaptureClick();
    // Three characters cost 60 lines: CurrentLine falls from 199 to 179, 159 and 139, each time
    // still above 100 when checked. That leaves 140 lines, the first of them "60".
    EXPECT_EQ(grown.screen.lineCount(), 140);
    EXPECT_EQ(grown.screen.line(0), QByteArray("60"));
    EXPECT_EQ(grown.screen.line(grown.screen.currentLine()), QByteArray("abc"));
}

TEST(ReceivePath, CaptureSwitchOffWritesNothingEvenLater)
{
    Rig rig;
    rig.feed({"on1\n"});
    // A value that the switch does not write, so the 0 below proves that the writer was called.
    quint16 word5 = 99;
    rig.files.CheckBox3Click(false, [&](quint16 w) { word5 = w; });
    EXPECT_EQ(word5, 0);
    EXPECT_EQ(rig.path.fileText(), QStringLiteral("File Closed"));
    // "off1" is completed while the switch is off and is gone for the file for good; "off2" stays
    // open on the screen until the switch is on again. The file is continued, not started over,
    // since "on1" is still in it at the end.
    rig.feed({"off1\noff", "2"});
    rig.files.CheckBox3Click(true, [&](quint16 w) { word5 = w; });
    EXPECT_EQ(word5, 1);
    EXPECT_EQ(rig.path.fileText(), QStringLiteral("File Open 05-03-07.CAP"));
    rig.feed({"\non2\n"});
    // "off2" was completed while the switch was on again, so it is written.
    EXPECT_EQ(rig.captured(), QByteArray("on1\r\noff2\r\non2\r\n"));
}

TEST(ReceivePath, NewDayFileGetsTheLinesOfTheFirstChunkOfTheDay)
{
    Rig rig;
    rig.clock.set(QDateTime(QDate(2007, 12, 31), QTime(23, 59)));
    rig.files.switchOnForToday();
    // Taken now because capturePath() moves on to the new day's file with the first chunk after
    // midnight.
    const QString oldPath = rig.files.capturePath();
    rig.feed({"old\npar"});
    rig.clock.set(QDateTime(QDate(2008, 1, 1), QTime(0, 1)));
    // No call switches the day; the chunk itself does it. The file has to change before the line
    // is written, so "par" from 23:59 and "tial" from 00:01 land together in the new file.
    rig.feed({"tial\n"});
    QFile old(oldPath);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("old\r\n"));
    EXPECT_TRUE(rig.files.capturePath().endsWith("/archive/2008/01/01-01-08.CAP"));
    EXPECT_EQ(rig.captured(), QByteArray("partial\r\n"));
    EXPECT_TRUE(rig.files.logPath().endsWith("/logarch/2008/01-08.LOG"));
    EXPECT_EQ(rig.path.fileText(), QStringLiteral("File Open 01-01-08.CAP"));
}

TEST(ReceivePath, CaptureLinesReachTheDiskWithEachChunk)
{
    Rig rig;
    // Burst writing is not switched on in this rig, so each chunk is on the disk when feed()
    // returns. The open "tw" is not written before its line feed comes.
    rig.feed({"one\r\ntw"});
    EXPECT_EQ(rig.captured(), QByteArray("one\r\n")); // read while the file is open
    rig.feed({"o\r\nthree\r\n"});
    EXPECT_EQ(rig.captured(), QByteArray("one\r\ntwo\r\nthree\r\n"));
}

// The console writes once per read burst; a burst that crosses midnight
// still puts each line into its own day's file, and nothing is left behind
// when the burst ends.
TEST(ReceivePath, BurstWritingKeepsDaysApartAndFlushesAtTheBurstEnd)
{
    Rig rig;
    rig.path.setFlushAtBurstEnd(true);
    rig.clock.set(QDateTime(QDate(2007, 12, 31), QTime(23, 59)));
    rig.files.switchOnForToday();
    const QString oldPath = rig.files.capturePath();
    rig.feed({"one\r\n", "two\r\nthr"});
    // An empty result, not "<missing>": the file exists, but its lines are still waiting for the
    // end of the burst.
    EXPECT_EQ(rig.captured(), QByteArray()); // still in this burst
    rig.clock.set(QDateTime(QDate(2008, 1, 1), QTime(0, 0, 1)));
    // "one" and "two" are still unwritten when the date changes. They must go to the old file
    // before the new one is opened, while "thr" is completed after midnight and belongs to the new
    // day.
    rig.feed({"ee\r\n", "four\r\n"});
    rig.path.endOfBurst();
    QFile old(oldPath);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("one\r\ntwo\r\n"));
    EXPECT_EQ(rig.captured(), QByteArray("three\r\nfour\r\n"));
    // entering the hold writes what the burst had so far
    rig.feed({"five\r\n"});
    // There is no endOfBurst() after "five", so the click alone must write it out.
    rig.path.CaptureClick();
    EXPECT_EQ(rig.captured(), QByteArray("three\r\nfour\r\nfive\r\n"));
}

TEST(ReceivePath, FileErrorReportedOnceAndScreenGoesOn)
{
    Rig rig;
    // A new day whose folder cannot be made: "archive/2007/03" is taken by
    // a file for the day after.
    rig.files.switchOff();
    QDir(rig.dir.path()).mkpath("archive/2007");
    QFile blocker(rig.dir.path() + "/archive/2007/04");
    // A plain file with the name of the month's folder makes creating that folder fail. Unlike
    // removed rights, this also stops root.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    rig.clock.set(QDateTime(QDate(2007, 4, 1), QTime(9, 0)));
    const QString err = rig.files.switchOnForToday();
    EXPECT_TRUE(err.contains(rig.dir.path() + "/archive/2007/04")) << err.toStdString();
    EXPECT_EQ(rig.path.fileText(), QStringLiteral("File Closed"));
    // Each of these chunks finds the file still closed, yet the error is reported once for all
    // five. Their lines reach the screen only: after the folder can be made, the file holds
    // "after" and nothing of them.
    for (int i = 0; i < 5; ++i)
        rig.feed({"line\n"});
    ASSERT_EQ(rig.errors.size(), 1);
    EXPECT_TRUE(rig.errors[0].contains("/archive/2007/04")) << rig.errors[0].toStdString();
    EXPECT_EQ(rig.screen.lineCount(), 6);
    // The folder becomes possible again: the next chunk opens the file.
    blocker.remove();
    rig.feed({"after\n"});
    EXPECT_EQ(rig.errors.size(), 1);
    EXPECT_EQ(rig.captured(), QByteArray("after\r\n"));
    EXPECT_EQ(rig.path.fileText(), QStringLiteral("File Open 01-04-07.CAP"));
}

TEST(ReceivePath, ScrollRule)
{
    using A = ReceivePath::ScrollAction;
    // The view counts as being at the end while max - pos is not greater than visible. Leaving the
    // end starts the hold at once, even in the middle of a drag, but coming back ends it only with
    // code 8, so dragging past the end does not release it by accident.
    struct Case {
        int max, pos, visible, code;
        bool held;
        A action;
    };
    const QList<Case> cases = {
        {999, 970, 30, 0, false, A::None},      // end in view (max - pos = 29)
        {999, 969, 30, 5, false, A::None},      // max - pos = 30: still the end
        {999, 968, 30, 5, false, A::EnterHold}, // one more line up: hold
        {999, 968, 30, 8, true, A::None},       // already held
        {999, 970, 30, 8, true, A::LeaveHold},  // back at the end and released
        {999, 970, 30, 5, true, A::None},       // at the end but still dragging
        {29, 0, 30, 8, false, A::None},         // short screen
    };
    for (const Case &c : cases)
        EXPECT_EQ(ReceivePath::scrollRule(c.max, c.pos, c.visible, c.code, c.held), c.action)
            << c.max << " " << c.pos << " " << c.code << " " << c.held;

    Rig rig;
    // Now through the path itself: 999 - 900 is 99, more than the 30 visible lines, so the hold
    // starts. The second call is back at 29 with code 8 and ends it.
    rig.path.Memo1VericalScroll(999, 900, 30, 0);
    EXPECT_TRUE(rig.path.captureView());
    rig.path.Memo1VericalScroll(999, 970, 30, 8);
    EXPECT_FALSE(rig.path.captureView());
}

TEST(ReceivePath, MaximalCaptureLinesDialog)
{
    struct Case {
        const char *answer; // null: Cancel
        bool nt;
        QStringList shown;
        int limit;
        bool cleared;
    };
    const QString ntBox =
        "inputBox: Maximal Capture Lines | Enter number between 100 and 60000 | 5000";
    const QString box9x =
        "inputBox: Maximal Capture Lines | Enter number between 100 and 1000 | 5000";
    // Both bounds are themselves allowed, and the upper one depends on the second argument of the
    // popup: 60000 or 1000. The screen is cleared only when the limit really changes, so
    // confirming 5000 leaves everything as it was.
    const QList<Case> cases = {
        {"99", true, {ntBox, "information: Input value out of range."}, 5000, false},
        {"60001", true, {ntBox, "information: Input value out of range."}, 5000, false},
        {"1001", false, {box9x, "information: Input value out of range."}, 5000, false},
        {"5000", true, {ntBox}, 5000, false},
        {"100", true, {ntBox}, 100, true},
        {"60000", true, {ntBox}, 60000, true},
        {"12a", true, {ntBox, "error: '12a' is not a valid integer value."}, 5000, false},
        {nullptr, true, {ntBox}, 5000, false},
    };
    for (const Case &c : cases) {
        Rig rig;
        rig.path.setLineLimit(5000);
        rig.feed({"kept\r\nline"});
        ScriptedDialogs dialogs;
        // A null answer is queued as a null QString, which stands for Cancel; no message may
        // follow it.
        dialogs.inputAnswers.enqueue(c.answer ? QString::fromLatin1(c.answer) : QString());
        // A quint16 can never be -1, so this value left in place means that the writer was not
        // called.
        int word8 = -1;
        rig.path.CaptureContextPopup(dialogs, c.nt, [&](quint16 w) { word8 = w; });
        EXPECT_EQ(dialogs.shown, c.shown) << c.answer;
        EXPECT_EQ(rig.path.lineLimit(), c.limit) << c.answer;
        EXPECT_EQ(word8, c.cleared ? c.limit : -1) << c.answer;
        if (c.cleared)
            EXPECT_EQ(rig.lines(), QList<QByteArray>{""}) << c.answer;
        else
            EXPECT_EQ(rig.lines(), (QList<QByteArray>{"kept", "line"})) << c.answer;
        // Clearing concerns the screen alone. The completed "kept" stays in the file in all the
        // cases, and the open "line" was never written.
        EXPECT_EQ(rig.captured(), QByteArray("kept\r\n"));
    }
}

TEST(ReceivePath, WriteErrorReportedOnceWhileTheDiskStaysFull)
{
    Rig rig;
    // The rig opened the real file in its constructor. It has to be closed before its path is
    // given to something else, or the lines would go on into the old file.
    rig.files.switchOff();
    const QString cap = rig.dir.path() + "/archive/2007/03/05-03-07.CAP";
    ASSERT_TRUE(QFile::remove(cap));
    // On Linux /dev/full can be opened but refuses each write as if the disk were full. So the
    // switch-on succeeds, and the failure appears first when a line is written.
    ASSERT_TRUE(QFile::link("/dev/full", cap));
    ASSERT_EQ(rig.files.switchOnForToday(), QString());
    for (int i = 0; i < 5; ++i)
        rig.feed({"line\r\n"});
    // All five writes fail for the same reason and give one report. It starts with the path of the
    // file, so the operator can see which disk is meant.
    ASSERT_EQ(rig.errors.size(), 1);
    EXPECT_TRUE(rig.errors[0].startsWith(cap + ": ")) << rig.errors[0].toStdString();
    EXPECT_EQ(rig.screen.lineCount(), 6); // the screen shows everything regardless
}
