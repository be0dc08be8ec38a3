// The exchange's trunks: numbers of 1 to 4 digits with their own state,
// unequipped trunks that answer with an error, and the command trace.

#include "Exchange.h"

#include <gtest/gtest.h>

TEST(ExchangeTrunks, StateUnequippedTrunksAndTrace)
{
    ExchangeMemory memory;
    ExchangeOptions options;
    options.unequippedTrunks = {77};
    QList<QByteArray> trace;
    // The lambda holds a reference to trace, so trace has to outlive the exchange; it is declared
    // first and thus destroyed last.
    options.trace = [&](const QByteArray &line) { trace << line; };
    Exchange e(memory, options);

    // The double space in the second command is deliberate: the trace below shows it reduced to
    // one, with the closing "." kept.
    e.receive("force trk nr 1234 oos.force  trk nr 5 oos.force trk nr 1234 ins.");
    QByteArray out = e.output().take(1 << 20);
    EXPECT_TRUE(out.contains("TRK 1234 FORCED OUT OF SERVICE\r\n**RC 0001 E0"));
    EXPECT_TRUE(out.contains("TRK 1234 RETURNED TO SERVICE\r\n**RC 0003 E0"));
    EXPECT_FALSE(e.trunkOutOfService(1234));
    EXPECT_TRUE(e.trunkOutOfService(5));

    // 77 is a valid number on the unequipped list, so it gives E6, while five digits give E5. Both
    // refusals still take a completion number and appear in the trace.
    e.receive("force trk nr 77 oos.force trk nr 12345 oos.");
    out = e.output().take(1 << 20);
    EXPECT_TRUE(out.contains("**RC 0004 E6 TRUNK NOT EQUIPPED"));
    EXPECT_TRUE(out.contains("**RC 0005 E5 INVALID TRUNK NUMBER"));
    EXPECT_FALSE(e.trunkOutOfService(77));
    EXPECT_EQ(trace, (QList<QByteArray>{"force trk nr 1234 oos.", "force trk nr 5 oos.",
                                        "force trk nr 1234 ins.", "force trk nr 77 oos.",
                                        "force trk nr 12345 oos."}));
}
