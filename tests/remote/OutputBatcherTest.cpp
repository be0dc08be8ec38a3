#include "remote/core/OutputBatcher.h"

#include "PumpUntil.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace
{

struct Receiver {
    QList<QByteArray> got;
    OutputBatcher batcher{[this](const QByteArray &b) { got << b; }};
    void read(std::initializer_list<const char *> chunks)
    {
        for (const char *c : chunks)
            batcher.add(c);
        batcher.readEnded();
    }
};

} // namespace

TEST(OutputBatcher, AQuietLineIsHandedOnAtTheEndOfEachRead)
{
    Receiver r;
    r.read({"AB", "C"});
    EXPECT_EQ(r.got, QList<QByteArray>{"ABC"});
    // A read after the interval has passed goes on at once as well. (The
    // interval's end is waited for, not a stretch of time: a loaded machine
    // may deliver the timer late.)
    ASSERT_TRUE(r.batcher.inInterval());
    ASSERT_TRUE(PumpUntil([&] { return !r.batcher.inInterval(); }, 5000));
    r.read({"D"});
    EXPECT_EQ(r.got, (QList<QByteArray>{"ABC", "D"}));
}

TEST(OutputBatcher, AFloodIsGatheredAndHandedOnInOrderWithinTheInterval)
{
    Receiver r;
    QElapsedTimer t;
    t.start();
    r.read({"1"});
    // The event loop does not run between these reads, so the interval
    // cannot end among them: they gather.
    r.read({"2", "3"});
    r.read({"4"});
    EXPECT_EQ(r.got, QList<QByteArray>{"1"});
    EXPECT_EQ(r.batcher.pendingBytes(), 3);
    ASSERT_TRUE(PumpUntil([&] { return r.got.size() == 2; }, 2000));
    EXPECT_EQ(r.got, (QList<QByteArray>{"1", "234"}));
    EXPECT_GE(t.elapsed(), OutputBatcher::IntervalMs - 1);
    // Nothing more came: the interval ends with nothing to hand on, and the
    // line counts as quiet again.
    ASSERT_TRUE(PumpUntil([&] { return !r.batcher.inInterval(); }, 5000));
    EXPECT_EQ(r.got.size(), 2);
    r.read({"5"});
    EXPECT_EQ(r.got.last(), QByteArray("5"));
}

TEST(OutputBatcher, SixtyFourKilobytesGoOnAtOnceAndFlushEmptiesIt)
{
    Receiver r;
    r.read({"x"});
    const QByteArray big(OutputBatcher::MaxBytes - 1, 'b');
    r.batcher.add(big);
    EXPECT_EQ(r.got.size(), 1);
    r.batcher.add("c"); // mid-read: the gathered bytes reach the cap
    ASSERT_EQ(r.got.size(), 2);
    EXPECT_EQ(r.got[1], big + "c");
    r.batcher.add("tail");
    r.batcher.flush();
    EXPECT_EQ(r.got.last(), QByteArray("tail"));
    EXPECT_EQ(r.batcher.pendingBytes(), 0);
    r.batcher.flush(); // nothing gathered: nothing handed on
    EXPECT_EQ(r.got.size(), 3);
}
