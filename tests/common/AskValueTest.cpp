/*
 * Exercises a modal dialog that asks for one line of text, in two ways. Some tests build
 * AskValueDialog directly and type into its edit field or read its geometry without running it.
 * The others call AskValue, which blocks until the dialog is closed, so they first queue an action
 * with whenShown that types and then presses a button or key from inside the modal loop. Those
 * tests look at the returned flag and at the string passed in, which changes only on acceptance.
 */
#include "common/ui/AskValue.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace
{

// Runs the action on the value dialog once it is shown modally.
void whenShown(std::function<void(AskValueDialog &)> action)
{
    // A zero timer fires only once an event loop runs, here the one inside the blocking call, so
    // whenShown has to come before AskValue. The action is captured by copy because this function
    // has returned by then.
    QTimer::singleShot(0, [action] {
        auto *dialog = qobject_cast<AskValueDialog *>(QApplication::activeModalWidget());
        // ASSERT_NE leaves only this lambda, not the test body; it keeps the action from
        // dereferencing a null dialog.
        ASSERT_NE(dialog, nullptr);
        action(*dialog);
    });
}

// Counts hidden dialogs too, as topLevelWidgets() lists them all; zero therefore means the dialog
// was destroyed, not just closed.
int openValueDialogs()
{
    int n = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        n += qobject_cast<AskValueDialog *>(w) != nullptr;
    return n;
}

} // namespace

TEST(AskValueDialog, MaskedInputShowsOneStarPerCharacterButKeepsTheText)
{
    AskValueDialog masked("Password check", "Enter:", true, "");
    QTest::keyClicks(masked.edit(), "s3cr");
    EXPECT_EQ(masked.text(), "s3cr");
    EXPECT_EQ(masked.edit()->displayText(), "****");

    AskValueDialog plain("Value", "Enter:", false, "");
    QTest::keyClicks(plain.edit(), "s3cr");
    EXPECT_EQ(plain.edit()->displayText(), "s3cr");
}

TEST(AskValueDialog, AcceptsAtMost255Characters)
{
    AskValueDialog typed("Value", "Enter:", false, "");
    QTest::keyClicks(typed.edit(), QString(300, 'x'));
    EXPECT_EQ(typed.text().size(), 255);

    // The limit holds for the preset text as well as for typed keys: 300 characters given, 255
    // kept.
    AskValueDialog given("Value", "Enter:", false, QString(300, 'y'));
    EXPECT_EQ(given.text(), QString(255, 'y'));
}

TEST(AskValueDialog, TheGivenValueIsSelectedSoTypingReplacesIt)
{
    AskValueDialog d("Value", "Enter:", false, "old");
    EXPECT_EQ(d.edit()->selectedText(), "old");
    QTest::keyClicks(d.edit(), "new");
    EXPECT_EQ(d.text(), "new");
}

TEST(AskValueDialog, WidgetsSitWhereTheLayoutPutsThem)
{
    const QString longPrompt =
        "Enter Pasword for access to program settings: this prompt is long enough "
        "to need several lines at the dialog's width";
    AskValueDialog d("Password check", longPrompt, true, "");
    const AskValueGeometry &g = d.geometryUsed();
    EXPECT_EQ(d.size(), QSize(g.clientWidth, g.clientHeight));
    EXPECT_EQ(d.promptLabel()->geometry(), g.prompt);
    EXPECT_EQ(d.edit()->geometry(), g.edit);
    EXPECT_EQ(d.okButton()->geometry(), g.ok);
    EXPECT_EQ(d.cancelButton()->geometry(), g.cancel);
    // The long prompt wraps, and the edit field moves below all of it.
    const int lineHeight = d.promptLabel()->fontMetrics().height();
    EXPECT_GE(g.prompt.height(), 2 * lineHeight);
    // QRect::bottom() is top + height - 1, so + 1 reaches the first row below the prompt and 5 is
    // the gap. A prompt with top 10 and height 40 has bottom 49, and the edit field starts at 55.
    EXPECT_EQ(g.edit.top(), g.prompt.bottom() + 1 + 5);
    EXPECT_TRUE(d.okButton()->isDefault());
}

TEST(AskValue, OkReturnsTheTypedText)
{
    QString value = "before";
    whenShown([](AskValueDialog &d) {
        QTest::keyClicks(d.edit(), "1234");
        QTest::keyClick(d.edit(), Qt::Key_Return);
    });
    EXPECT_TRUE(AskValue("Password check", "Enter:", true, value));
    EXPECT_EQ(value, "1234");
    EXPECT_EQ(openValueDialogs(), 0);
}

TEST(AskValue, OkOnAnEmptyEntryGivesAnEmptyText)
{
    QString value = "before";
    whenShown([](AskValueDialog &d) {
        d.edit()->clear();
        d.okButton()->click();
    });
    EXPECT_TRUE(AskValue("Password check", "Enter:", true, value));
    EXPECT_EQ(value, "");
}

TEST(AskValue, CancelEscapeAndClosingLeaveTheValueUnchanged)
{
    const std::function<void(AskValueDialog &)> ways[] = {
        [](AskValueDialog &d) { d.cancelButton()->click(); },
        [](AskValueDialog &d) { QTest::keyClick(d.edit(), Qt::Key_Escape); },
        [](AskValueDialog &d) { d.close(); },
    };
    // Text is typed before each way out, so a dialog that wrote back its entry on rejection would
    // turn "keep" into something else.
    for (const auto &way : ways) {
        QString value = "keep";
        whenShown([way](AskValueDialog &d) {
            QTest::keyClicks(d.edit(), "typed");
            way(d);
        });
        EXPECT_FALSE(AskValue("Password check", "Enter:", true, value));
        EXPECT_EQ(value, "keep");
        EXPECT_EQ(openValueDialogs(), 0);
    }
}
