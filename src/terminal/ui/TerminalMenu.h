#pragma once
// The terminal's context menu (PopupMenu1): send the selected text to the
// exchange (with or without Enter), copy it to the clipboard or the printer,
// paste the clipboard to the exchange, select all, find. The three sending
// items leave the hold first and do not wait for a login or an operation.
// The menu also opens by itself after a mouse selection (Memo1MouseUp).

#include <QByteArray>
#include <QMenu>
#include <QPoint>
#include <QString>
#include <functional>

class TerminalMenu : public QMenu
{
    Q_OBJECT
public:
    struct Hooks {
        // SendToPort.
        std::function<void(const QByteArray &)> send;
        // The terminal's selected text (empty when nothing is selected) and
        // "select the whole screen text".
        std::function<QString()> selectedText;
        std::function<void()> selectAll;
        // The hold (CaptureView) is on, and the action that leaves it.
        std::function<bool()> holdOn;
        std::function<void()> leaveHold;
    };

    explicit TerminalMenu(Hooks hooks, QWidget *parent = nullptr);

    QAction *CopytoPort1;
    QAction *CopyToPortCR;
    QAction *CopytoClipboard1;
    QAction *CopyToPrinter1;
    QAction *SaveAsPdf1;
    QAction *PastefromClipboard1;
    QAction *SelectAll1;
    QAction *Find1;

    // Enables the items for the current selection and clipboard; runs each
    // time the menu is about to open.
    void PopupMenu1Popup();

    // A mouse button was released over the terminal at pos (terminal
    // coordinates): with a selection, the menu opens just below the pointer.
    // Returns whether it opened.
    bool Memo1MouseUp(QWidget *terminal, QPoint pos);
    // Where Memo1MouseUp opens the menu, relative to the top left corner of
    // the terminal's window: negative coordinates count as 0, and the menu
    // sits 40 pixels below the pointer.
    static QPoint mouseUpMenuPoint(QPoint pos);

    void CopytoPort1Click();
    void CopyToPortCRClick();
    void CopytoClipboard1Click();
    void PastefromClipboard1Click();
    void SelectAll1Click();

    // Text as the exchange gets it: code page 1251, lines ending in CR LF.
    static QByteArray portBytes(const QString &text);

signals:
    // "Copy to Printer": print the selected text.
    void copyToPrinterRequested(const QString &text);
    // "Save as PDF": the same pages as "Copy to Printer", into a file.
    void saveAsPdfRequested(const QString &text);
    // "Find": search the terminal text.
    void findRequested();

private:
    void leaveHoldIfOn();

    Hooks hooks_;
};
