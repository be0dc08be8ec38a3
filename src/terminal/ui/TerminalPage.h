#pragma once
// The terminal page: the screen (Memo1), the meta-key row under it
// (GroupBox1) and the screen's menu (PopupMenu1). Keys typed on the screen
// go to the core's key input, scrolling to the receive path's scroll rule;
// the menu's "Find", "Copy to Printer" and "Save as PDF" act on the
// selection. The page asks the window for the hold (holdToggleRequested),
// as the capture image does.

#include <QWidget>

class ConsoleCore;
class MetaKeyRow;
class PrinterFactory;
class TerminalFind;
class TerminalMenu;
class TerminalView;

class TerminalPage : public QWidget
{
    Q_OBJECT
public:
    TerminalPage(ConsoleCore &core, PrinterFactory &printers, QWidget *parent = nullptr);

    // The screen and the row fill the page; before the page is shown its
    // size is estimated from the page control's contents.
    void layoutIn(const QRect &pageControlContents);
    // Where a line of the run (numbered from its start) stands on the
    // screen, when it is still there with this text; -1 when not.
    int screenLineOf(quint64 number, const QByteArray &text) const;

    TerminalView *Memo1 = nullptr;
    MetaKeyRow *GroupBox1 = nullptr;
    TerminalMenu *PopupMenu1 = nullptr;
    TerminalFind *terminalFind = nullptr;

signals:
    void holdToggleRequested();

protected:
    void resizeEvent(QResizeEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void layoutAt(int width, int height);

    ConsoleCore &core_;
};
