// The keyboard alone reaches every page of the main window: Ctrl+Tab and
// Ctrl+PgDn forward, Ctrl+Shift+Tab and Ctrl+PgUp back, from the terminal
// and from the controls of the other pages, while Tab alone on the terminal
// still goes to the exchange.

#include "ConsoleHarness.h"

#include "operations/ui/PanelTel.h"
#include "terminal/core/MemorySerialLink.h"
#include "terminal/ui/PageKeys.h"
#include "terminal/ui/TForm1.h"
#include "terminal/ui/TerminalMenu.h"
#include "terminal/ui/TerminalView.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace
{

struct PageKeysTest : ::testing::Test, ConsoleHarness {
    MemorySerialLink link;
    void SetUp() override
    {
        // A port to open, so that what the keys send is seen.
        qputenv("VEXAPBX_PORTS", "/dev/vexa-test-port");
        QFile f(work.filePath("Setings.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(SetingsIniBytes({7, 0, 1, 1}));
    }
};

} // namespace

TEST_F(PageKeysTest, CtrlTabAndCtrlPageKeysSwitchPagesAndTabAloneGoesToTheExchange)
{
    TForm1 form(options(&link));
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QTabWidget *pages = form.PageCon;
    ASSERT_EQ(pages->currentIndex(), 0);
    link.clearSent();

    // On the terminal: Tab is a key for the exchange.
    QTest::keyClick(form.Memo1, Qt::Key_Tab);
    EXPECT_EQ(link.sentBytes(), "\t");
    link.clearSent();

    const struct {
        QWidget *(*from)(TForm1 &);
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int page;
    } steps[] = {
        {[](TForm1 &f) -> QWidget * { return f.Memo1; }, Qt::Key_Tab, Qt::ControlModifier, 1},
        {[](TForm1 &f) -> QWidget * { return f.PanelTelWidget->EditTel; }, Qt::Key_PageDown,
         Qt::ControlModifier, 2},
        {[](TForm1 &f) -> QWidget * { return f.TabSheet3; }, Qt::Key_Backtab,
         Qt::ControlModifier | Qt::ShiftModifier, 1},
        {[](TForm1 &f) -> QWidget * { return f.PanelTelWidget->EditTel; }, Qt::Key_PageUp,
         Qt::ControlModifier, 0},
    };
    for (const auto &s : steps) {
        QTest::keyClick(s.from(form), s.key, s.modifiers);
        EXPECT_EQ(pages->currentIndex(), s.page) << s.key;
    }
    // The underlined letters of the tabs, from the terminal.
    QTest::keyClick(form.Memo1, Qt::Key_A, Qt::AltModifier);
    EXPECT_EQ(pages->currentIndex(), 2);
    QTest::keyClick(form.TabSheet3, Qt::Key_T, Qt::AltModifier);
    EXPECT_EQ(pages->currentIndex(), 0);
    // Back round the end: from the terminal to the settings page, which asks
    // for its password as when its tab is clicked.
    dialogs.inputAnswers << "";
    QTest::keyClick(form.Memo1, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(pages->currentIndex(), 3);
    EXPECT_TRUE(dialogs.shown.join("\n").contains("ask")) << dialogs.shown.join("; ").toStdString();
    // None of these keys reached the exchange.
    EXPECT_EQ(link.sentBytes(), "");
}

TEST(PageKeys, WhichKeysStep)
{
    using M = Qt::KeyboardModifiers;
    const struct {
        int key;
        M modifiers;
        int step;
    } cases[] = {
        {Qt::Key_Tab, Qt::ControlModifier, 1},
        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, -1},
        {Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier, -1},
        {Qt::Key_PageDown, Qt::ControlModifier, 1},
        {Qt::Key_PageUp, Qt::ControlModifier, -1},
        {Qt::Key_Tab, M(), 0},
        {Qt::Key_Backtab, Qt::ShiftModifier, 0},
        {Qt::Key_PageDown, M(), 0},
        {Qt::Key_Tab, Qt::ControlModifier | Qt::AltModifier, 0},
        {Qt::Key_PageUp, Qt::ControlModifier | Qt::ShiftModifier, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PageKeys::Step(c.key, c.modifiers), c.step) << c.key << " " << int(c.modifiers);
}

// On the real window, with the page tabs and their underlined letters
// present, the times key on the terminal switches the screen's times: it
// neither changes the page nor reaches the exchange, and the menu item
// names it.
TEST_F(PageKeysTest, TheTimesKeyOnTheTerminalSwitchesTheTimesNotThePage)
{
    TForm1 form(options(&link));
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    ASSERT_EQ(form.PageCon->currentIndex(), 0);
    link.clearSent();
    const Qt::KeyboardModifiers mods = Qt::AltModifier | Qt::ShiftModifier;
    QTest::keyClick(form.Memo1, Qt::Key_T, mods);
    EXPECT_TRUE(form.Memo1->timesShown());
    EXPECT_EQ(form.PageCon->currentIndex(), 0);
    QTest::keyClick(form.Memo1, Qt::Key_T, mods);
    EXPECT_FALSE(form.Memo1->timesShown());
    EXPECT_EQ(form.PopupMenu1->findChild<QAction *>("ShowTimes")->shortcut(),
              QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_T));
    EXPECT_EQ(link.sentBytes(), "");
    // Alt+T still takes the operator to the terminal page.
    form.PageCon->setCurrentIndex(1);
    QTest::keyClick(form.TabSheet3, Qt::Key_T, Qt::AltModifier);
    EXPECT_EQ(form.PageCon->currentIndex(), 0);
    EXPECT_FALSE(form.Memo1->timesShown());
}
