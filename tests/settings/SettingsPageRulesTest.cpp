// The settings page's rules without widgets: the time-out text of Save and
// the listener's and NMS link's parameters.

#include "settings/core/SettingsPageRules.h"

#include <gtest/gtest.h>

TEST(SettingsPageRules, TimeOutText)
{
    const struct {
        const char *text;
        int word; // -1: refused
    } cases[] = {{" 30 s", 30},
                 {"20", 20},
                 {"0", 0},
                 {"65535", 65535},
                 {"00045", 45},
                 {"1F", -1},
                 {"", -1},
                 {"s", -1},
                 {"70000", -1},
                 {"65536", -1},
                 {"99999999999999999999", -1}};
    for (const auto &c : cases) {
        const TimeoutWord t = TimeoutWordFromText(c.text);
        if (c.word < 0) {
            EXPECT_FALSE(t.ok()) << c.text;
        } else {
            EXPECT_TRUE(t.ok()) << c.text;
            EXPECT_EQ(t.value, c.word) << c.text;
        }
    }
    EXPECT_EQ(TimeoutWordFromText("1F").error, "'1F' is not a valid integer value");
}

TEST(SettingsPageRules, ListenerAndNmsParameters)
{
    const struct {
        const char *text;
        int port; // 0: refused
    } ports[] = {{"2323", 2323}, {" 23 ", 23}, {"1", 1}, {"65535", 65535}, {"0", 0},
                 {"65536", 0},   {"1F", 0},    {"", 0},  {"23a", 0},       {"-5", 0}};
    for (const auto &p : ports)
        EXPECT_EQ(PortFromText(p.text).value_or(0), p.port) << p.text;

    ListenerSettings l = ListenerFromFields(true, "10.1.2.3", "2424", "full", "view");
    EXPECT_EQ(l.address, "10.1.2.3");
    EXPECT_EQ(l.port, 2424);
    EXPECT_EQ(l.fullPassword, "full");
    l = ListenerFromFields(true, "host.example", "ABC", "", "");
    EXPECT_EQ(l.address, "127.0.0.1");
    EXPECT_EQ(l.port, 2323);

    NmsSettings n = NmsFromFields(true, "192.168.0.9", "23");
    EXPECT_EQ(n.host.value_or(""), "192.168.0.9");
    EXPECT_EQ(n.port.value_or(0), 23);
    n = NmsFromFields(false, "999.1.1.1", "70000");
    EXPECT_FALSE(n.enabled);
    EXPECT_FALSE(n.host.has_value());
    EXPECT_FALSE(n.port.has_value());
}
