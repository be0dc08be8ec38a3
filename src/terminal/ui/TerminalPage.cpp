/*
 * Builds the terminal page and wires its parts to the core. A key pressed on the screen goes to
 * the core's key input and a scroll report to the receive path, whose hold changes come back to
 * recolour the view; menu choices reach the core through hooks and signals. Resizing and layoutIn
 * both end in layoutAt, the single place that positions the children. The constructor's lambdas
 * keep references to the core and the printer factory, so both must outlive the page.
 */
#include "terminal/ui/TerminalPage.h"

#include "console/core/ConsoleCore.h"
#include "terminal/core/KeyInput.h"
#include "terminal/core/KeyMap.h"
#include "terminal/core/ReceivePath.h"
#include "terminal/core/TerminalScreen.h"
#include "terminal/ui/MetaKeyRow.h"
#include "terminal/ui/TerminalFind.h"
#include "terminal/ui/TerminalMenu.h"
#include "terminal/ui/TerminalView.h"
#include "viewers/core/PrintCommand.h"
#include "viewers/core/PrintStrings.h"
#include "viewers/core/TextSearch.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>

TerminalPage::TerminalPage(ConsoleCore &core, PrinterFactory &printers, QWidget *parent)
    : QWidget(parent), core_(core)
{
    ReceivePath &rx = core.receivePath();
    Memo1 = new TerminalView(this);
    Memo1->setScreen(&core.screen());
    GroupBox1 = new MetaKeyRow(core.metaKeys(), this);
    // The hooks are filled by position, so their order must match the struct: send, selected text,
    // select all, hold on, leave hold. The last one only asks for a toggle, so it leaves the hold
    // only when called while the hold is on.
    PopupMenu1 = new TerminalMenu(
        TerminalMenu::Hooks{[&core](const QByteArray &b) { core.SendToPort(b); },
                            [this] { return Memo1->selectedText(); },
                            [this] { Memo1->selectAll(); }, [&rx] { return rx.captureView(); },
                            [this] { emit holdToggleRequested(); }},
        this);
    Memo1->setLineTimes([&rx](quint64 line) { return rx.lineTime(line); });
    Memo1->addTimesActions(PopupMenu1);
    Memo1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Memo1, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        PopupMenu1->PopupMenu1Popup();
        PopupMenu1->popup(Memo1->mapToGlobal(p));
    });
    Memo1->viewport()->installEventFilter(this);
    // Memo1KeyDown sees the key first, and true from it ends the handling. Otherwise the key is
    // turned into characters, and a key that yields none sends nothing.
    connect(Memo1, &TerminalView::keyPressed, this, [&core](QKeyEvent *e) {
        KeyInput &keys = core.keyInput();
        if (keys.Memo1KeyDown(e->key(), e->modifiers()))
            return;
        const QByteArray chars = KeyCharacters(e->key(), e->modifiers(), e->text());
        if (!chars.isEmpty())
            keys.typed(chars);
    });
    connect(Memo1, &TerminalView::verticalScroll, &rx, &ReceivePath::Memo1VericalScroll);
    connect(&rx, &ReceivePath::holdChanged, Memo1, &TerminalView::setHeld);
    connect(&core, &ConsoleCore::terminalFocusRequested, Memo1, [this] { Memo1->setFocus(); });

    terminalFind = new TerminalFind(Memo1, core.dialogs(), this);
    connect(PopupMenu1, &TerminalMenu::findRequested, terminalFind, &TerminalFind::Find1Click);
    connect(PopupMenu1, &TerminalMenu::copyToPrinterRequested, this,
            [&core, &printers](const QString &text) {
                PrintLinesCommand(printers, core.dialogs(), SelectionToLines(text),
                                  TerminalHeaderText());
            });
    connect(PopupMenu1, &TerminalMenu::saveAsPdfRequested, this,
            [&core, &printers](const QString &text) {
                SaveLinesAsPdfCommand(printers, core.dialogs(), SelectionToLines(text),
                                      TerminalHeaderText());
            });
}

void TerminalPage::layoutIn(const QRect &page)
{
    // The page's size is known once the page control has laid it out; until
    // then it is estimated from the page control's own size.
    if (isVisible())
        layoutAt(width(), height());
    else
        layoutAt(page.width() - 4, page.height() - 30);
}

void TerminalPage::layoutAt(int w, int h)
{
    // A page of 800 by 600 gives a screen of 796 by 560 with the key row at y 564. The lower bound
    // of 0 keeps a tiny page from asking for a negative size.
    Memo1->setGeometry(0, 0, qMax(0, w - 4), qMax(0, h - 40));
    GroupBox1->move(GroupBox1->x(), Memo1->height() + 4);
}

void TerminalPage::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    layoutAt(width(), height());
}

bool TerminalPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Memo1->viewport() && event->type() == QEvent::MouseButtonRelease) {
        auto *me = static_cast<QMouseEvent *>(event);
        // The filter runs before the viewport handles the release, so the menu waits for the event
        // loop, when the selection is final. The position is copied because the event no longer
        // exists by then.
        if (me->button() == Qt::LeftButton)
            QTimer::singleShot(0, this, [this, pos = me->position().toPoint()] {
                PopupMenu1->Memo1MouseUp(Memo1, pos);
            });
    }
    return QWidget::eventFilter(watched, event);
}

int TerminalPage::screenLineOf(quint64 number, const QByteArray &text) const
{
    const TerminalScreen &screen = core_.screen();
    const quint64 base = screen.removedLines();
    // The first test keeps the unsigned subtraction from wrapping. With 100 lines removed and the
    // current line at 20, number 105 is row 5, while 99 (dropped) and 120 (the current line
    // itself) give -1.
    if (number < base || number - base >= quint64(screen.currentLine()))
        return -1;
    const int i = int(number - base);
    return screen.line(i) == text ? i : -1;
}
