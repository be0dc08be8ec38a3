/*
 * Checks the message boxes and the file filter conversion with no user present. A dialog call does
 * not return until its box is closed, so each dialog test first queues a timer callback, then
 * makes the call. The callback runs in the box's own event loop, inspects the active modal widget
 * and clicks a button, which lets the call return.
 */
#include "common/ui/QtDialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

namespace
{

// Call this before the dialog is opened: the zero timer fires only once the box's event loop runs.
void whenBoxShown(std::function<void(QMessageBox &)> action)
{
    QTimer::singleShot(0, [action] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        action(*box);
    });
}

} // namespace

TEST(QtDialogs, ErrorYesHasTheErrorIconAndOnlyAYesButton)
{
    QtDialogs dialogs(nullptr, "VEXA PBX");
    bool seen = false;
    whenBoxShown([&](QMessageBox &box) {
        seen = true;
        EXPECT_EQ(box.icon(), QMessageBox::Critical);
        EXPECT_EQ(box.text(), "Login failed");
        EXPECT_EQ(box.windowTitle(), "VEXA PBX");
        ASSERT_EQ(box.buttons().size(), 1);
        EXPECT_EQ(box.standardButton(box.buttons().first()), QMessageBox::Yes);
        box.buttons().first()->click();
    });
    dialogs.errorYes("Login failed");
    // Without this, a call that showed no box would pass with none of the checks run.
    EXPECT_TRUE(seen);
}

TEST(QtDialogs, QuestionIsTrueOnlyOnYes)
{
    QtDialogs dialogs;
    for (QMessageBox::StandardButton answer : {QMessageBox::Yes, QMessageBox::No}) {
        whenBoxShown([answer](QMessageBox &box) {
            EXPECT_EQ(box.icon(), QMessageBox::Question);
            EXPECT_EQ(box.text(), "Are yor sure?");
            box.button(answer)->click();
        });
        EXPECT_EQ(dialogs.question("Are yor sure?"), answer == QMessageBox::Yes);
    }
}

TEST(QtDialogs, OutsideTextIsShownAsItIsAndTheBoxIsRaisedOverItsWindow)
{
    QWidget window;
    window.show();
    QtDialogs dialogs(&window, "VEXA PBX");
    // Markup that Qt's automatic format detection would render as rich text; text() gives back the
    // raw string either way, so the textFormat check is the one that tells.
    const QString text = "The console was started with the serial port <h1>BIG</h1><a "
                         "href=\"http://x/\">x</a>.";
    using Show = std::function<void()>;
    for (const Show &show :
         {Show([&] { dialogs.question(text); }), Show([&] { dialogs.error(text); }),
          Show([&] { dialogs.information(text); }), Show([&] { dialogs.warning(text); })}) {
        bool seen = false;
        // Looked at after the box's own first events.
        QTimer::singleShot(50, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            seen = true;
            EXPECT_EQ(box->textFormat(), Qt::PlainText);
            EXPECT_EQ(box->text(), text);
            EXPECT_TRUE(box->isActiveWindow());
            box->buttons().first()->click();
        });
        show();
        EXPECT_TRUE(seen);
    }
}

TEST(QtFileFilter, TurnsPipePairsIntoQtFilters)
{
    EXPECT_EQ(QtFileFilter("Text (*.txt);;All (*)"), "Text (*.txt);;All (*)");
    EXPECT_EQ(QtFileFilter("Text files|*.txt"), "Text files (*.txt)");
    // A label that already ends in its pattern does not get it twice, and the semicolons inside a
    // pattern become spaces.
    EXPECT_EQ(QtFileFilter("Text (*.txt)|*.txt|Workbooks|*.xls;*.xlsx"),
              "Text (*.txt);;Workbooks (*.xls *.xlsx)");
}
