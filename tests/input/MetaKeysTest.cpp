// Meta keys: what a click sends, the page switch and the row's layout.
#include "InputFixture.h"

#include <gtest/gtest.h>

namespace
{

using Sent = QList<QByteArray>;

// Each case gets a fresh console, so neither the sent bytes nor the idle count carry over from the
// case before.
TEST(MetaKey, WhatAClickSends)
{
    struct Case {
        QByteArray command, cr;
        Sent expected;
    };
    // The third column is compared as a whole: "^M" appends one carriage return to the command,
    // while any other text, even with a trailing blank, adds nothing and is not sent either.
    const Case cases[] = {
        {"", "^M", {"\r"}}, // a lone carriage return
        {"dis st.", "^M", {"dis st.\r"}},
        {"dis st.", "", {"dis st."}},
        {"dis st.", "^m", {"dis st."}}, // exactly "^M" and nothing else
        {"dis st.", "^M ", {"dis st."}},
        {"", "", {}}, // nothing at all
    };
    for (const Case &k : cases) {
        InputConsole c;
        c.sendLF = true; // the CR column adds CR alone, whatever "Send LF" says
        c.hold = true;
        // Twelve minutes are too few to start a login, so the zero expected below comes from the
        // click itself, which restarts the idle count even when there is nothing to send.
        c.login.setIdleMinutes(12);
        c.meta.setRow(1, {"Key", k.command, k.cr});
        c.meta.MetaClick(1);
        EXPECT_EQ(c.sent, k.expected) << k.command.constData() << "|" << k.cr.constData();
        EXPECT_EQ(c.login.idleMinutes(), 0);
        EXPECT_TRUE(c.hold) << "a meta key does not leave the hold";
        EXPECT_EQ(c.events.count("focus"), 1);
    }
}

// Captions are a copy taken by refreshCaptions, whereas MetaClick reads the row at the moment of
// the click. After a row is edited the two may differ until the next refresh.
TEST(MetaKey, SendsWhatTheGridHoldsNowWhileTheCaptionWaitsForARefresh)
{
    InputConsole c;
    c.meta.setRow(3, {"Old", "old.", ""});
    c.meta.refreshCaptions();
    c.meta.setRow(3, {"New", "new.", ""});
    EXPECT_EQ(c.meta.buttonCaption(3), "Old");
    c.meta.MetaClick(3);
    EXPECT_EQ(c.sent, Sent{"new."});
    c.meta.refreshCaptions();
    EXPECT_EQ(c.meta.buttonCaption(3), "New");
}

TEST(MetaKey, NothingIsSentWhileAnOperationRuns)
{
    InputConsole c;
    c.meta.setRow(1, {"K", "k.", "^M"});
    c.operationRunning = true;
    // With 61 idle minutes a click would otherwise log in first. The count still being 61
    // afterwards shows that the click was turned away before both the login and the reset; the
    // focus is given back all the same.
    c.login.setIdleMinutes(61); // nor does a login start
    c.meta.MetaClick(1);
    EXPECT_TRUE(c.sent.isEmpty());
    EXPECT_EQ(c.login.idleMinutes(), 61);
    EXPECT_EQ(c.events, QStringList{"focus"});
}

TEST(MetaKey, AfterAnIdleHourLogsInFirstAndSendsNothingPendingAfterThePassword)
{
    InputConsole c;
    c.meta.setRow(2, {"K", "st.", ""});
    c.login.setIdleMinutes(61);
    // This is what makes the login succeed here: without it the same click ends in the login
    // error, as the next test shows. The command follows the password as an entry of its own, with
    // nothing joined to it.
    c.questionAtPause(1);
    c.meta.MetaClick(2);
    EXPECT_EQ(c.sent, Sent({"sl ol 5.", "1234.", "st."}));
    EXPECT_EQ(c.login.idleMinutes(), 0);
}

// A command whose login fails is discarded and not kept for a later try, so the login request is
// the sole thing sent. The focus event still comes last, after the error dialog.
TEST(MetaKey, AFailedLoginDropsTheCommand)
{
    InputConsole c;
    c.meta.setRow(2, {"K", "st.", ""});
    c.login.setIdleMinutes(61);
    c.meta.MetaClick(2);
    EXPECT_EQ(c.sent, Sent{"sl ol 5."});
    EXPECT_EQ(c.dialogs.shown, QStringList{"errorYes: Error by automatic Authorization."});
    EXPECT_EQ(c.events.last(), "focus");
}

TEST(MetaPage, ThreePressesOfTheSwitchReturnToPageOne)
{
    InputConsole c;
    QList<MetaKeyEntry> rows;
    for (int r = 1; r <= MetaKeys::Rows; ++r)
        rows << MetaKeyEntry{"K" + QByteArray::number(r), "c" + QByteArray::number(r) + ".", ""};
    c.meta.loadRows(rows);
    c.meta.refreshCaptions();
    EXPECT_EQ(c.meta.switchCaption(), "1");

    // Button k on the page with index p stands for row 14 * p + k. With index 1 the buttons run
    // from 15 to 28, with index 2 from 29 to 42, which is the last row.
    const struct {
        QString caption;
        QByteArray first, last, clickFirst;
    } pages[] = {
        {"2", "K15", "K28", "c15."},
        {"3", "K29", "K42", "c29."},
        {"1", "K1", "K14", "c1."},
    };
    for (const auto &p : pages) {
        c.meta.MetaSWClick();
        EXPECT_EQ(c.meta.switchCaption(), p.caption);
        EXPECT_EQ(c.meta.buttonCaption(1), p.first);
        EXPECT_EQ(c.meta.buttonCaption(14), p.last);
        c.sent.clear();
        c.meta.MetaClick(1);
        EXPECT_EQ(c.sent, Sent{p.clickFirst});
    }
    // MetaPage counts from 0 while the switch caption counts from 1, so page "1" is index 0.
    EXPECT_EQ(c.meta.MetaPage(), 0);
}

// Loading writes just the rows it is given and reports each one through rowChanged; it does not
// clear the rest, which is why row 5 keeps its entry after a load of two rows.
TEST(MetaGrid, LoadFillsRowsFromTheFirstAndIgnoresRowsPastTheLast)
{
    InputConsole c;
    c.meta.setRow(5, {"Keep", "keep.", ""});
    QList<int> changed;
    QObject::connect(&c.meta, &MetaKeys::rowChanged, [&](int r) { changed << r; });
    c.meta.loadRows({{"A", "a.", ""}, {"B", "b.", "^M"}});
    EXPECT_EQ(changed, QList<int>({1, 2}));
    EXPECT_EQ(c.meta.row(2), (MetaKeyEntry{"B", "b.", "^M"}));
    EXPECT_EQ(c.meta.row(5).name, "Keep");

    // Valid rows are 1 to 42. Writing just outside either end is ignored, and reading there gives
    // an empty entry.
    c.meta.setRow(0, {"X", "x.", ""});
    c.meta.setRow(43, {"X", "x.", ""});
    EXPECT_EQ(c.meta.row(0), MetaKeyEntry{});
    EXPECT_EQ(c.meta.row(43), MetaKeyEntry{});
}

TEST(MetaLayout, AStepOfFiftyPixels)
{
    const MetaKeyLayout l = MetaKeyLayoutForStep(50);
    EXPECT_EQ(l.groupWidth, 753);
    EXPECT_EQ(l.buttonWidth, 48);
    for (int k = 1; k <= 14; ++k)
        EXPECT_EQ(l.left[k - 1], 50 * k) << k;
}

TEST(MetaLayout, TheStepFollowsThePageControlsWidth)
{
    // The expected steps follow (width - 58) / 14, rounded down, but at least 2: 758 gives 700 /
    // 14 = 50, 771 still gives 50, and 772 gives 714 / 14 = 51. The group is 14 steps plus 53
    // pixels wide, so 50 gives 753. At the smallest step the button width comes to 0.
    const struct {
        int pageConWidth, step, groupWidth;
    } cases[] = {
        {758, 50, 753}, {771, 50, 753},   {757, 49, 739},
        {772, 51, 767}, {1270, 86, 1257}, {10, 2, 81}, // far too narrow: still no negative widths
    };
    for (const auto &k : cases) {
        const MetaKeyLayout l = MetaKeyLayoutForWidth(k.pageConWidth);
        EXPECT_EQ(l.step, k.step) << k.pageConWidth;
        EXPECT_EQ(l.groupWidth, k.groupWidth) << k.pageConWidth;
        EXPECT_EQ(l.buttonWidth, k.step - 2);
    }
}

} // namespace
