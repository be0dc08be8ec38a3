// The NMS link's accounting, exact: when acknowledged bytes become proven,
// what a stall or a closed window holds back, how a doubled 255 is counted,
// what a connection gives back and what it counts as twice or possibly lost;
// and the held output's cap, head and file.

#include "remote/core/DeliveryLedger.h"
#include "TestFiles.h"
#include "remote/core/TrapBuffer.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

constexpr qint64 Window = 100000; // an open receive window

// A connection's ledger with its own clock.
struct Wire {
    DeliveryLedger ledger;
    qint64 now = 1000;

    // Output handed and taken whole by the system.
    void send(const QByteArray &output)
    {
        const QByteArray bytes = ledger.hand(output, false);
        ledger.written(bytes.size());
    }
    void ack(qint64 offset, qint64 window = Window) { ledger.observe(now, offset, window); }
    // The host goes on reading: each second one more byte (our own telnet
    // answer, so the output under test stays as it is) is taken and
    // acknowledged.
    void keepReading(int seconds, qint64 window = Window)
    {
        for (int i = 0; i < seconds; ++i) {
            now += 1000;
            const QByteArray b = ledger.hand(QByteArray(1, 'x'), true);
            ledger.written(b.size());
            ack(ledger.writtenBytes(), window);
        }
    }
};

TEST(DeliveryLedger, BytesAreProvenOnlyAfterTheHostReadForTheProvingTimePastThem)
{
    const struct {
        int readingSecs;
        qint64 proven; // wire offset
    } cases[] = {{0, 0}, {29, 0}, {30, 6}, {31, 7}, {45, 21}};
    for (const auto &c : cases) {
        Wire w;
        w.send("line1\n");
        w.ack(6);
        w.keepReading(c.readingSecs);
        EXPECT_EQ(w.ledger.provenBytes(), c.proven) << c.readingSecs << " s";
        EXPECT_EQ(w.ledger.unprovenOutput(), c.proven >= 6 ? 0 : 6) << c.readingSecs << " s";
    }
}

TEST(DeliveryLedger, AHostThatIsNotReadingProvesNothing)
{
    // The host's TCP acknowledged all 100 bytes at once; what follows decides.
    const QByteArray output = QByteArray(99, 'r') + '\n';
    enum class Then { StaysUpIdle, WindowClosed, StallsThenResumes, StallsThenReadsOn };
    const struct {
        Then then;
        qint64 proven;
        bool stalled;
    } cases[] = {
        // Acknowledged and the connection stays up a minute: not read.
        {Then::StaysUpIdle, 0, false},
        // The window closes: acknowledgements that still come prove nothing.
        {Then::WindowClosed, 0, true},
        // A minute without an acknowledgement while bytes wait counts as no
        // more than the stall limit when the host takes more again.
        {Then::StallsThenResumes, 0, false},
        {Then::StallsThenReadsOn, 100, false},
    };
    for (const auto &c : cases) {
        Wire w;
        w.send(output);
        w.ack(100);
        switch (c.then) {
        case Then::StaysUpIdle:
            for (int i = 0; i < 60; ++i) {
                w.now += 1000;
                w.ack(100);
            }
            break;
        case Then::WindowClosed:
            w.keepReading(60, 0);
            break;
        case Then::StallsThenResumes:
        case Then::StallsThenReadsOn:
            w.send("more");
            for (int i = 0; i < 60; ++i) {
                w.now += 1000;
                w.ack(100);
            }
            EXPECT_TRUE(w.ledger.stalled());
            w.keepReading(c.then == Then::StallsThenReadsOn ? 28 : 27);
            break;
        }
        EXPECT_EQ(w.ledger.provenBytes(), c.proven) << int(c.then);
        EXPECT_EQ(w.ledger.stalled(), c.stalled) << int(c.then);
        const DeliveryLedger::GiveBack g = w.ledger.giveBack();
        const qint64 back = c.then >= Then::StallsThenResumes ? 104 - c.proven : 100 - c.proven;
        EXPECT_EQ(g.output.size(), back) << int(c.then);
        EXPECT_EQ(g.twice, back) << int(c.then);
        EXPECT_EQ(g.possiblyLost, 0) << int(c.then);
    }
}

TEST(DeliveryLedger, ADoubled255CountsOnceAndBelongsWhereItsSecondHalfLies)
{
    // "a я b LF": the wire carries the 255 doubled, five bytes.
    const QByteArray output = "a\xff"
                              "b\n";
    const struct {
        qint64 proven; // wire offset acknowledged and proven
        qint64 unproven;
        QByteArray back; // given back, the proven start of the line first
        char beforeHead;
    } cases[] = {
        {0, 4, output, '\n'}, {1, 3, output, '\n'},
        {2, 3, output, '\n'}, // the first half of 255 alone: the letter is not the host's
        {3, 2, output, '\n'}, {4, 1, output, '\n'},
        {5, 0, "", '\n'},
    };
    for (const auto &c : cases) {
        Wire w;
        w.send(output);
        EXPECT_EQ(w.ledger.handedBytes(), 5);
        w.ack(c.proven);
        w.keepReading(30);
        ASSERT_EQ(w.ledger.provenBytes(), c.proven);
        EXPECT_EQ(w.ledger.unprovenOutput(), c.unproven) << c.proven;
        const DeliveryLedger::GiveBack g = w.ledger.giveBack();
        EXPECT_EQ(g.output, c.back) << c.proven;
        EXPECT_EQ(g.twice, c.back.size()) << c.proven;
        EXPECT_EQ(g.lineStart, c.back.size() - c.unproven) << c.proven;
        EXPECT_EQ(g.beforeHead, c.beforeHead) << c.proven;
    }
}

TEST(DeliveryLedger, TwiceCountsWhatTheSystemTookNotWhatWasHanded)
{
    const struct {
        QByteArray output;
        qint64 written; // wire bytes the system took
        qint64 twice;
    } cases[] = {
        {"abcdefgh\n", 0, 0},
        {"abcdefgh\n", 5, 5},
        {"abcdefgh\n", 9, 9},
        {"ab\xff"
         "c",
         3, 2}, // the 255's second half still in the socket: not the host's
        {"ab\xff"
         "c",
         4, 3},
    };
    for (const auto &c : cases) {
        DeliveryLedger l;
        l.hand(c.output, false);
        l.hand("\xff\xfc\x01", true); // a refusal: never sent again, never counted
        l.written(c.written);
        const DeliveryLedger::GiveBack g = l.giveBack();
        EXPECT_EQ(g.output, c.output);
        EXPECT_EQ(g.twice, c.twice) << c.output.toStdString() << " " << c.written;
        // Afresh for the next connection.
        EXPECT_EQ(l.handedBytes(), 0);
        EXPECT_EQ(l.unprovenOutput(), 0);
    }
}

TEST(DeliveryLedger, AcknowledgementsBeyondWhatWasTakenAreNotBelieved)
{
    Wire w;
    DeliveryLedger &l = w.ledger;
    l.hand("0123456789", false);
    l.written(4);
    w.ack(10);
    EXPECT_EQ(l.ackedBytes(), 4);
    w.ack(2); // never backwards
    EXPECT_EQ(l.ackedBytes(), 4);
}

TEST(DeliveryLedger, AShrunkenWindowStopsTheProofAndCountsPossibleLosses)
{
    // 1000 bytes acknowledged into an open window of 2000; the host reads
    // on, then its window shrinks by 1400: that much is still in its queue.
    Wire w;
    w.send(QByteArray(999, 'q') + '\n');
    w.ack(1000, 2000);
    w.keepReading(10, 2000);
    w.keepReading(40, 600);
    // A window narrower than it was holds unread bytes: no proving time.
    EXPECT_EQ(w.ledger.readingMs(), 10000);
    EXPECT_EQ(w.ledger.provenBytes(), 0);
    w.keepReading(20, 2000);
    EXPECT_EQ(w.ledger.provenBytes(), 1000);
    // A window within half the widest may be a reading host's stale one.
    w.keepReading(5, 1000);
    EXPECT_EQ(w.ledger.readingMs(), 35000);
    w.keepReading(5, 999);
    EXPECT_EQ(w.ledger.readingMs(), 35000);

    // A connection whose window shrank after the proof: what it proved may
    // still have been unread.
    Wire v;
    v.send(QByteArray(999, 'q') + '\n');
    v.ack(1000, 2000);
    v.keepReading(30, 2000);
    ASSERT_EQ(v.ledger.provenBytes(), 1000);
    v.ack(1030, 500);
    const DeliveryLedger::GiveBack g = v.ledger.giveBack();
    EXPECT_EQ(g.possiblyLost, 1000);
    EXPECT_TRUE(g.output.isEmpty());
    // Narrowed less than half: still counted where the connection ends.
    Wire u;
    u.send(QByteArray(999, 'q') + '\n');
    u.ack(1000, 2000);
    u.keepReading(30, 2000);
    u.ack(1030, 1900);
    EXPECT_EQ(u.ledger.giveBack().possiblyLost, 100 - 30);
}

TEST(DeliveryLedger, ASlowReaderWhoseQueueStaysFullStillProves)
{
    // Its window stays narrow (200 of 2000) while it takes 200 bytes a
    // second: bytes two widest windows behind what it acknowledged have left
    // its queue, and are proven once the proving time has passed since.
    Wire w;
    w.send(QByteArray(19999, 's') + '\n');
    w.ack(1000, 2000);
    for (int i = 1; i <= 60; ++i) {
        w.now += 1000;
        w.ack(1000 + 200 * i, 200);
        if (i == 25)
            EXPECT_EQ(w.ledger.provenBytes(), 0) << "left the queue, but not for long";
    }
    EXPECT_EQ(w.ledger.readingMs(), 0);
    EXPECT_EQ(w.ledger.provenBytes(), 7000);
    // A host that stops at a full queue proves nothing more.
    for (int i = 0; i < 60; ++i) {
        w.now += 1000;
        w.ack(13000, 0);
    }
    EXPECT_EQ(w.ledger.provenBytes(), 7000);
}

TEST(DeliveryLedger, TheLineInFlightGoesBackWholeFromItsStart)
{
    Wire w;
    w.send("done\nhalf of a line");
    w.ack(10); // "done\nhalf " proven
    w.keepReading(30);
    ASSERT_EQ(w.ledger.provenBytes(), 10);
    const DeliveryLedger::GiveBack g = w.ledger.giveBack();
    EXPECT_EQ(g.output, QByteArray("half of a line"));
    EXPECT_EQ(g.lineStart, 5);
    EXPECT_EQ(g.twice, 14);
    EXPECT_EQ(g.beforeHead, '\n');

    // A "line" past the tail's bound is not kept: the head then continues
    // what went out.
    Wire v;
    const QByteArray longLine(DeliveryLedger::LineTailCap + 10, 'z');
    v.send(longLine);
    v.ack(longLine.size() - 5);
    v.keepReading(30);
    const DeliveryLedger::GiveBack h = v.ledger.giveBack();
    EXPECT_EQ(h.output, QByteArray(5, 'z'));
    EXPECT_EQ(h.beforeHead, 'z');
}

TEST(DeliveryLedger, AtCloseWhatAReadingHostAcknowledgedIsHandedOn)
{
    for (const bool stalled : {false, true}) {
        Wire w;
        w.send("first\n");
        w.ack(6);
        w.send("second\n");
        if (stalled) {
            for (int i = 0; i < 4; ++i) {
                w.now += 1000;
                w.ack(6);
            }
            ASSERT_TRUE(w.ledger.stalled());
        } else {
            w.now += 500;
            w.ack(13);
        }
        const DeliveryLedger::GiveBack g = w.ledger.handOver();
        EXPECT_EQ(g.output, stalled ? QByteArray("first\nsecond\n") : QByteArray()) << stalled;
    }
}

QByteArray Lines(int from, int count)
{
    QByteArray b;
    for (int i = from; i < from + count; ++i)
        b += "L" + QByteArray::number(i).rightJustified(3, '0') + "\n"; // 5 bytes
    return b;
}

TEST(TrapBuffer, TheCapDropsTheOldestWholeLinesButNeverTheLineInFlight)
{
    const struct {
        qint64 sentBefore; // bytes of the first line already gone out
        qint64 lines;      // dropped
        QByteArray head;
    } cases[] = {
        {0, 5, "L005\n"},
        {2, 5, "00\nL006\n"}, // "L0" went out: its rest stays, then whole lines go
    };
    for (const auto &c : cases) {
        TrapBuffer t(100, 20);
        t.append(Lines(0, 20)); // 100 bytes: at the cap
        const QByteArray gone = t.take(c.sentBefore);
        EXPECT_EQ(t.append(Lines(20, 1)), c.lines) << c.sentBefore;
        EXPECT_TRUE(t.bytes().startsWith(c.head)) << t.bytes().left(12).toStdString();
        EXPECT_LE(t.size(), 80 + 5);
        EXPECT_EQ(t.droppedLines(), c.lines);
        EXPECT_EQ(t.droppedBytes(), 100 + 5 - c.sentBefore - t.size());
    }
}

TEST(TrapBuffer, AGiveBackSetsTheByteBeforeTheHead)
{
    // Line 0 and the start of line 1 went out, the connection ended, and
    // the ledger gave back line 1 from its start: the head starts a line
    // again, so line 1 may go at the cap like any other.
    TrapBuffer t(100, 20);
    t.append(Lines(0, 20));
    ASSERT_EQ(t.take(7), QByteArray("L000\nL0"));
    t.giveBack("L0", '\n');
    t.append(Lines(20, 2));
    EXPECT_TRUE(t.bytes().startsWith("L006\n")) << t.bytes().left(12).toStdString();
    // Given back from inside a line, the head's line is kept.
    TrapBuffer u(100, 20);
    u.append(Lines(0, 20));
    u.take(5);
    u.giveBack("00\n", '0');
    u.append(Lines(20, 2));
    EXPECT_TRUE(u.bytes().startsWith("00\nL007\n")) << u.bytes().left(12).toStdString();
}

TEST(TrapBuffer, WhatIsLeftIsKeptInAFileAndGoesOutFirstAfterTheNextStart)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("nms-backlog");
    EXPECT_TRUE(TrapBuffer::save(path, "kept 1\nkept \xff 2\n", 7).isEmpty());

    TrapBuffer after;
    after.append("new\n"); // held before the start read the file
    QString error;
    qint64 twice = -1;
    EXPECT_EQ(after.load(path, &error, &twice), 16);
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(twice, 7);
    EXPECT_EQ(after.bytes(), QByteArray("kept 1\nkept \xff 2\nnew\n"));
    // Read, not yet delivered: a crash now must not lose it.
    EXPECT_TRUE(QFile::exists(path));
    TrapBuffer again;
    EXPECT_EQ(again.load(path, &error, &twice), 16);
    EXPECT_EQ(twice, 7);

    // A file without the first line is all output.
    WriteFile(path, "old 1\n");
    TrapBuffer old;
    EXPECT_EQ(old.load(path, &error, &twice), 6);
    EXPECT_EQ(twice, 0);
    EXPECT_EQ(old.bytes(), QByteArray("old 1\n"));

    // Nothing held: no file is left behind.
    TrapBuffer empty;
    EXPECT_TRUE(empty.save(path).isEmpty());
    EXPECT_FALSE(QFile::exists(path));
    // A file that cannot be written says why.
    EXPECT_FALSE(TrapBuffer::save(dir.filePath("missing/folder/file"), "x").isEmpty());
}

} // namespace
