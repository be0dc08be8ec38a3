// The terminal's context menu: items, enabling, and what reaches the exchange.
#include "terminal/ui/TerminalMenu.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QWidget>
#include <gtest/gtest.h>

namespace
{

// Stands in for the console behind the menu. The hooks reach these members through this, so menu
// is declared last: it is built after the state it uses and destroyed before it.
struct MenuFixture {
    QString selection;
    bool hold = false;
    QList<QByteArray> sent;
    QStringList events;
    TerminalMenu menu{TerminalMenu::Hooks{
        [this](const QByteArray &b) {
            // Bytes and event are recorded side by side: sent shows what went out, events shows
            // when it went out relative to leaving the hold.
            sent << b;
            events << "send";
        },
        [this] { return selection; },
        [this] { events << "selectAll"; },
        [this] { return hold; },
        [this] {
            hold = false;
            events << "leaveHold";
        },
    }};
};

TEST(TerminalMenuWidget, ItemsInOrder)
{
    MenuFixture f;
    QStringList texts, names;
    for (QAction *a : f.menu.actions()) {
        texts << a->text();
        names << a->objectName();
    }
    EXPECT_EQ(f.menu.objectName(), "PopupMenu1");
    EXPECT_EQ(texts, QStringList({"Copy to Port", "Copy to Port and Enter", "Copy to Clipboard",
                                  "Copy to Printer", "Save as PDF", "Paste from Clipboard to Port",
                                  "Select All", "Find"}));
    EXPECT_EQ(names,
              QStringList({"CopytoPort1", "CopyToPortCR", "CopytoClipboard1", "CopyToPrinter1",
                           "SaveAsPdf1", "PastefromClipboard1", "SelectAll1", "Find1"}));
}

TEST(TerminalMenuWidget, EnablingFollowsSelectionAndClipboard)
{
    MenuFixture f;
    // The clipboard belongs to the whole process and keeps what an earlier test put there, so it
    // has to be emptied explicitly.
    QGuiApplication::clipboard()->clear();
    // Enabling is worked out when the menu is about to open, not when the selection or clipboard
    // changes, so the handler must run again after each change of state.
    f.menu.PopupMenu1Popup();
    for (QAction *a : {f.menu.CopytoPort1, f.menu.CopyToPortCR, f.menu.CopytoClipboard1,
                       f.menu.CopyToPrinter1, f.menu.SaveAsPdf1, f.menu.PastefromClipboard1})
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
    EXPECT_TRUE(f.menu.SelectAll1->isEnabled());
    EXPECT_TRUE(f.menu.Find1->isEnabled());

    f.selection = "x";
    QGuiApplication::clipboard()->setText("dis st.");
    f.menu.PopupMenu1Popup();
    for (QAction *a : f.menu.actions())
        EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
}

TEST(TerminalMenuWidget, SendingItemsLeaveTheHoldFirst)
{
    // Calls the handlers through member pointers, so one loop covers all three items. The selected
    // text leaves in code page 1251, where U+0416 is byte C6, and the Enter variant adds a single
    // carriage return.
    const struct {
        const char *name;
        void (TerminalMenu::*item)();
        QByteArray bytes;
    } cases[] = {
        {"Copy to Port", &TerminalMenu::CopytoPort1Click, "dis \xc6."},
        {"Copy to Port and Enter", &TerminalMenu::CopyToPortCRClick, "dis \xc6.\r"},
        {"Paste", &TerminalMenu::PastefromClipboard1Click, "a\r\nb\r\nc"},
    };
    for (const auto &k : cases) {
        MenuFixture f;
        f.hold = true;
        f.selection = QString("dis ") + QChar(0x0416) + ".";
        // The text mixes both kinds of line end on purpose: the lone LF must gain a CR, while the
        // existing CR LF must not become CR CR LF.
        QGuiApplication::clipboard()->setText("a\nb\r\nc"); // line ends reach the port as CR LF
        (f.menu.*k.item)();
        EXPECT_EQ(f.sent, QList<QByteArray>{k.bytes}) << k.name;
        // The order matters: the hold is left before the bytes go out, and all the bytes go out in
        // one send.
        EXPECT_EQ(f.events, QStringList({"leaveHold", "send"})) << k.name;
    }
}

TEST(TerminalMenuWidget, PasteOfAnEmptyClipboardSendsNothing)
{
    MenuFixture f;
    QGuiApplication::clipboard()->clear();
    // PopupMenu1Popup is not called first, so this does not rest on the item having been greyed:
    // the paste itself must cope with an empty clipboard.
    f.menu.PastefromClipboard1->trigger();
    EXPECT_TRUE(f.sent.isEmpty());
}

TEST(TerminalMenuWidget, ClipboardSelectAllPrinterAndFind)
{
    MenuFixture f;
    f.selection = "line one\nline two";
    QStringList printer;
    int find = 0;
    // Printing and finding are not done by the menu; it emits a signal and leaves the work to
    // whoever is connected. The print signal carries the selected text with its line break
    // unchanged.
    QObject::connect(&f.menu, &TerminalMenu::copyToPrinterRequested,
                     [&](const QString &t) { printer << t; });
    QObject::connect(&f.menu, &TerminalMenu::findRequested, [&] { ++find; });

    f.menu.CopytoClipboard1->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "line one\nline two");
    f.menu.SelectAll1->trigger();
    EXPECT_EQ(f.events, QStringList{"selectAll"});
    f.menu.CopyToPrinter1->trigger();
    ASSERT_EQ(printer.size(), 1);
    EXPECT_EQ(printer[0], "line one\nline two");
    f.menu.Find1->trigger();
    EXPECT_EQ(find, 1);
    EXPECT_TRUE(f.sent.isEmpty());
}

TEST(TerminalMenuWidget, OpensBelowThePointerAfterAMouseSelection)
{
    const struct {
        // Negative coordinates are raised to 0 before 40 is added to y: (-5, -7) gives (0, 40),
        // where adding first would give (0, 33).
        QPoint pos, menu;
    } points[] = {{{10, 20}, {10, 60}}, {{-5, -7}, {0, 40}}, {{0, 0}, {0, 40}}};
    for (const auto &p : points)
        EXPECT_EQ(TerminalMenu::mouseUpMenuPoint(p.pos), p.menu) << p.pos.x() << "," << p.pos.y();

    QWidget window;
    window.setGeometry(0, 0, 400, 300);
    // A child widget created before its window is shown appears together with it, and it sits at
    // the window's top left corner unless moved, so the expected menu position needs no further
    // offset.
    QWidget terminal(&window);
    window.show();
    MenuFixture f;
    // Without a selection the handler declines: it returns false and opens nothing.
    EXPECT_FALSE(f.menu.Memo1MouseUp(&terminal, {10, 20}));
    EXPECT_FALSE(f.menu.isVisible());
    f.selection = "x";
    // The handler must return while the menu is still open; a call that waited for a choice would
    // block here, as nobody picks an item.
    EXPECT_TRUE(f.menu.Memo1MouseUp(&terminal, {10, 20}));
    EXPECT_TRUE(f.menu.isVisible());
    EXPECT_EQ(f.menu.pos(), window.frameGeometry().topLeft() + QPoint(10, 60));
    f.menu.hide();
}

} // namespace
