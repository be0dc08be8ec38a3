/*
 * Checks that GetCommPorts lists the colon-separated environment entries first, in their order,
 * and then the system ports, whether both are passed in or the variable is read from the process.
 */
#include "terminal/core/CommPorts.h"

#include <gtest/gtest.h>
#include <stdlib.h>

TEST(GetCommPorts, EnvironmentFirstThenSystemPortsByNameWithoutDuplicates)
{
    struct Case {
        const char *name;
        QByteArray env;
        QStringList system;
        QStringList expected;
    };
    // In the last case the empty pieces around the colons vanish, the repeated /tmp/pbx counts
    // once, and ttyS1 keeps its environment place.
    const QList<Case> cases = {
        {"NoneAtAll", "", {}, {}},
        {"EnvironmentOrderKept",
         "/tmp/z:/dev/pts/7:/tmp/a",
         {},
         {"/tmp/z", "/dev/pts/7", "/tmp/a"}},
        {"SystemSortedNumbersAsNumbers",
         "",
         {"/dev/ttyUSB0", "/dev/ttyS10", "/dev/ttyS2", "/dev/ttyACM0", "/dev/ttyS0"},
         {"/dev/ttyACM0", "/dev/ttyS0", "/dev/ttyS2", "/dev/ttyS10", "/dev/ttyUSB0"}},
        {"EnvironmentBeforeSystemAndOnce",
         "/dev/ttyS1::/tmp/pbx:/tmp/pbx:",
         {"/dev/ttyS1", "/dev/ttyS0"},
         {"/dev/ttyS1", "/tmp/pbx", "/dev/ttyS0"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GetCommPorts(c.env, c.system), c.expected) << c.name;
}

TEST(GetCommPorts, ReadsTheEnvironment)
{
    const QByteArray old = qgetenv("VEXAPBX_PORTS");
    qputenv("VEXAPBX_PORTS", "/tmp/vexa-sim-b:/tmp/vexa-sim-a");
    const QStringList ports = GetCommPorts();
    // Ports of the machine may follow, so the size has a lower bound only.
    ASSERT_GE(ports.size(), 2);
    EXPECT_EQ(ports[0], QStringLiteral("/tmp/vexa-sim-b"));
    EXPECT_EQ(ports[1], QStringLiteral("/tmp/vexa-sim-a"));
    // A null value means the variable was unset, which differs from set but empty.
    if (old.isNull())
        qunsetenv("VEXAPBX_PORTS");
    else
        qputenv("VEXAPBX_PORTS", old);
}
