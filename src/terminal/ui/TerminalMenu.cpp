/*
 * Builds the terminal's context menu and carries out its commands through the caller's hooks. Copy
 * and paste to the port first end a hold that is on, then convert the text to the exchange's bytes
 * and send it. Printing, PDF and find only emit signals for others to handle. The selectedText and
 * send hooks are called unchecked and must be set.
 */
#include "terminal/ui/TerminalMenu.h"

#include "common/core/Cp1251.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

TerminalMenu::TerminalMenu(Hooks hooks, QWidget *parent) : QMenu(parent), hooks_(std::move(hooks))
{
    setObjectName(QStringLiteral("PopupMenu1"));
    const auto item = [this](const char *name, const QString &text) {
        QAction *a = addAction(text);
        a->setObjectName(QLatin1String(name));
        return a;
    };
    CopytoPort1 = item("CopytoPort1", QStringLiteral("Copy to Port"));
    CopyToPortCR = item("CopyToPortCR", QStringLiteral("Copy to Port and Enter"));
    CopytoClipboard1 = item("CopytoClipboard1", QStringLiteral("Copy to Clipboard"));
    CopyToPrinter1 = item("CopyToPrinter1", QStringLiteral("Copy to Printer"));
    SaveAsPdf1 = item("SaveAsPdf1", QStringLiteral("Save as PDF"));
    PastefromClipboard1 =
        item("PastefromClipboard1", QStringLiteral("Paste from Clipboard to Port"));
    SelectAll1 = item("SelectAll1", QStringLiteral("Select All"));
    Find1 = item("Find1", QStringLiteral("Find"));

    connect(CopytoPort1, &QAction::triggered, this, &TerminalMenu::CopytoPort1Click);
    connect(CopyToPortCR, &QAction::triggered, this, &TerminalMenu::CopyToPortCRClick);
    connect(CopytoClipboard1, &QAction::triggered, this, &TerminalMenu::CopytoClipboard1Click);
    connect(CopyToPrinter1, &QAction::triggered, this,
            [this] { emit copyToPrinterRequested(hooks_.selectedText()); });
    connect(SaveAsPdf1, &QAction::triggered, this,
            [this] { emit saveAsPdfRequested(hooks_.selectedText()); });
    connect(PastefromClipboard1, &QAction::triggered, this,
            &TerminalMenu::PastefromClipboard1Click);
    connect(SelectAll1, &QAction::triggered, this, &TerminalMenu::SelectAll1Click);
    connect(Find1, &QAction::triggered, this, &TerminalMenu::findRequested);
    // Runs before each showing, so the items match the selection and clipboard of that moment.
    connect(this, &QMenu::aboutToShow, this, &TerminalMenu::PopupMenu1Popup);
}

QByteArray TerminalMenu::portBytes(const QString &text)
{
    // The exchange reads CR LF line ends; text on this platform's clipboard
    // and in the view's selection may end its lines with LF alone.
    QString t = text;
    // CR LF is reduced to LF first, or the second step would double the CR: "a\r\nb\n" becomes
    // "a\nb\n", then "a\r\nb\r\n".
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return EncodeCp1251(t);
}

void TerminalMenu::PopupMenu1Popup()
{
    const bool selection = !hooks_.selectedText().isEmpty();
    CopytoPort1->setEnabled(selection);
    CopyToPortCR->setEnabled(selection);
    CopytoClipboard1->setEnabled(selection);
    CopyToPrinter1->setEnabled(selection);
    SaveAsPdf1->setEnabled(selection);
    // The clipboard may hand back no data object, hence the null test.
    const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
    PastefromClipboard1->setEnabled(mime && mime->hasText());
    SelectAll1->setEnabled(true);
    Find1->setEnabled(true);
}

QPoint TerminalMenu::mouseUpMenuPoint(QPoint pos)
{
    // Negative coordinates, from a drag released outside the view, count as 0; the menu opens 40
    // pixels lower: (-5, 10) gives (0, 50).
    return QPoint(std::max(0, pos.x()), std::max(0, pos.y()) + 40);
}

bool TerminalMenu::Memo1MouseUp(QWidget *terminal, QPoint pos)
{
    // Without a selection no menu opens, and false tells the caller so.
    if (hooks_.selectedText().isEmpty())
        return false;
    // Counted from the window's top left corner: where the main window sits
    // at the screen's corner, this is the screen point itself.
    const QPoint origin = terminal->window()->frameGeometry().topLeft();
    popup(origin + mouseUpMenuPoint(pos));
    return true;
}

void TerminalMenu::leaveHoldIfOn()
{
    // Both hold hooks are optional; with either one unset the hold is left as it is.
    if (hooks_.holdOn && hooks_.holdOn() && hooks_.leaveHold)
        hooks_.leaveHold();
}

void TerminalMenu::CopytoPort1Click()
{
    // The hold ends even when nothing is selected, and the selection is read only afterwards.
    leaveHoldIfOn();
    const QByteArray bytes = portBytes(hooks_.selectedText());
    if (!bytes.isEmpty())
        hooks_.send(bytes);
}

void TerminalMenu::CopyToPortCRClick()
{
    leaveHoldIfOn();
    // There is no test for empty text here: with nothing selected a lone CR still goes out.
    hooks_.send(portBytes(hooks_.selectedText()) + '\r');
}

void TerminalMenu::CopytoClipboard1Click()
{
    QGuiApplication::clipboard()->setText(hooks_.selectedText());
}

void TerminalMenu::PastefromClipboard1Click()
{
    leaveHoldIfOn();
    // The clipboard goes out in one write.
    const QByteArray bytes = portBytes(QGuiApplication::clipboard()->text());
    if (!bytes.isEmpty())
        hooks_.send(bytes);
}

void TerminalMenu::SelectAll1Click()
{
    if (hooks_.selectAll)
        hooks_.selectAll();
}
