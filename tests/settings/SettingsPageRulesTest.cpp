// The settings page's rules without widgets: the time-out text of Save.

#include "settings/core/SettingsPageRules.h"

#include <gtest/gtest.h>

// Blanks and a unit after the number are dropped, so " 30 s" gives 30, but a unit alone is
// refused. The value must fit a 16-bit word: 65535 passes and 65536 does not. The last case is too
// long even for a 64-bit integer.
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
    // The message quotes the text as typed.
    EXPECT_EQ(TimeoutWordFromText("1F").error, "'1F' is not a valid integer value");
}
