// The find dialog of the terminal, the archive and the documentation windows
// from the keyboard: Enter is Find Next whichever button was used before and
// wherever the focus is, Escape closes, Alt+N goes to the text.
#include "ScriptedDialogs.h"
#include "terminal/core/TerminalScreen.h"
#include "terminal/ui/TerminalFind.h"
#include "terminal/ui/TerminalView.h"
#include "viewers/ui/FindDialog.h"
#include "viewers/ui/TForm2.h"
#include "viewers/ui/TForm3.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace
{

// A window with its find dialog; open() is the window's "Find" command.
struct Window {
    ScriptedDialogs dialogs;
    FindDialog *dialog = nullptr;
    std::function<void()> open;
    std::unique_ptr<QObject> parts[3];
};

std::unique_ptr<Window> Terminal()
{
    auto w = std::make_unique<Window>();
    auto screen = std::make_unique<TerminalScreen>();
    auto view = std::make_unique<TerminalView>();
    screen->appendToCurrent("ALM 12 CLOCK");
    view->setScreen(screen.get());
    view->show();
    auto find = std::make_unique<TerminalFind>(view.get(), w->dialogs, nullptr);
    w->dialog = find->FindDialog1;
    w->open = [f = find.get()] { f->Find1Click(); };
    // Gone in the reverse order: the find, the view, the screen.
    w->parts[2] = std::move(find);
    w->parts[1] = std::move(view);
    w->parts[0] = std::move(screen);
    return w;
}

// The archive or the documentation window, with its dialog and its "Find".
template <class Form>
std::unique_ptr<Window> Secondary(FindDialog *Form::*dialog, void (Form::*find)())
{
    auto w = std::make_unique<Window>();
    auto form = std::make_unique<Form>(nullptr);
    form->setDialogs(&w->dialogs);
    form->show();
    w->dialog = form.get()->*dialog;
    w->open = [f = form.get(), find] { (f->*find)(); };
    w->parts[0] = std::move(form);
    return w;
}

std::unique_ptr<Window> Archive()
{
    return Secondary(&TForm2::FindDialog1, &TForm2::ButtonFindClick);
}

std::unique_ptr<Window> Documentation()
{
    return Secondary(&TForm3::FD1, &TForm3::Bfind1Click);
}

const struct {
    const char *name;
    std::unique_ptr<Window> (*make)();
} Windows[] = {{"terminal", Terminal}, {"archive", Archive}, {"documentation", Documentation}};

// A key as the keyboard gives it: to the widget that has the focus in the
// dialog's window.
void Key(FindDialog *d, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QWidget *target = d->focusWidget() ? d->focusWidget() : d;
    QTest::keyClick(target, key, mods);
    QApplication::processEvents();
}

void Open(Window &w)
{
    w.open();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.dialog)) << "the dialog never became active";
}

} // namespace

TEST(FindDialogKeys, EnterIsFindNextAfterEitherButtonWasUsed)
{
    for (const auto &k : Windows) {
        SCOPED_TRACE(k.name);
        std::unique_ptr<Window> w = k.make();
        FindDialog *d = w->dialog;
        // A text found nowhere: each search shows one box.
        const QString missing = QStringLiteral("\"NOWHERE\"");
        const auto searches = [&] { return int(w->dialogs.shown.filter(missing).size()); };

        Open(*w);
        QTest::keyClicks(d->EditFind, QStringLiteral("NOWHERE"));
        Key(d, Qt::Key_Return);
        EXPECT_EQ(searches(), 1);
        EXPECT_TRUE(d->isVisible());

        // Find Next used with the mouse, then Enter.
        QTest::mouseClick(d->ButtonFindNext, Qt::LeftButton);
        EXPECT_EQ(searches(), 2);
        Key(d, Qt::Key_Return);
        EXPECT_EQ(searches(), 3);

        // Cancel used with the mouse closes; opened again, Enter searches.
        QTest::mouseClick(d->ButtonCancel, Qt::LeftButton);
        EXPECT_FALSE(d->isVisible());
        Open(*w);
        Key(d, Qt::Key_Return);
        EXPECT_EQ(searches(), 4);
        EXPECT_TRUE(d->isVisible());
        Key(d, Qt::Key_Enter); // the keypad's Enter too
        EXPECT_EQ(searches(), 5);

        // With the focus on Cancel (by Tab), Enter still means Find Next.
        d->ButtonCancel->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(d->focusWidget(), d->ButtonCancel);
        Key(d, Qt::Key_Return);
        EXPECT_EQ(searches(), 6);
        EXPECT_TRUE(d->isVisible());

        // Alt+N: back into the text; Escape closes without searching.
        Key(d, Qt::Key_N, Qt::AltModifier);
        EXPECT_EQ(d->focusWidget(), d->EditFind);
        Key(d, Qt::Key_Escape);
        EXPECT_FALSE(d->isVisible());
        EXPECT_EQ(searches(), 6);
    }
}

TEST(FindDialogKeys, TheLabelReadsFindWhatWithItsMnemonicOnTheText)
{
    FindDialog d;
    auto *label = d.findChild<QLabel *>(QStringLiteral("LabelFind"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->buddy(), d.EditFind); // shows "Find what:", N underlined
    EXPECT_EQ(label->text().remove(QLatin1Char('&')), QStringLiteral("Find what:"));
}
