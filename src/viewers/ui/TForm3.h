#pragma once
// The documentation viewer window: the exchange's reference texts in four
// sets of ".mod" files. The operator opens a set's contents (name and
// title of each file), searches them, opens documents, moves back and
// forward through the documents opened (each keeps the place the reader
// left), searches in a document, switches word wrap and prints. The title
// reader, the contents and the history live in Documentation.

#include "common/core/ConsoleFolders.h"
#include "common/ui/SecondaryWindow.h"
#include "viewers/core/Documentation.h"

#include <QPoint>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QGroupBox;
class Dialogs;
class FindDialog;
class PrinterFactory;

class TForm3 : public SecondaryWindow
{
    Q_OBJECT
public:
    explicit TForm3(QWidget *mainWindow);
    ~TForm3() override;

    // The Doc tree under one folder, or wherever the console's folders say.
    void setProgramFolder(const QString &folder)
    {
        Folders = ConsoleFolders::OwnFolder(folder, folder);
    }
    void setFolders(const ConsoleFolders &folders) { Folders = folders; }
    void setPrinters(PrinterFactory *printers) { printers_ = printers; }

    // The main window's launcher on an already maximised window.
    void clearView();

    // The documentation set chosen (0..3).
    int chosenSet() const;
    // The text view's scroll position (its first line in view) and moving
    // it there; a position the view cannot reach yet (its layout is still
    // growing) is applied as soon as it can.
    qint64 scrollPos() const;
    void scrollTo(qint64 pos);

    const DocumentHistory &history() const { return History; }
    int SearchPos = 0;
    int ContentsSearchPos = 0;
    ConsoleFolders Folders;

    void BconClick();
    void RG1Click();
    void ListBox1DblClick();
    void BcloseClick();
    void BfindClick();
    void BfNextClick();
    void BfCanClick();
    void Bfind1Click();
    void FD1Find();
    void ChB1Click();
    void BprintClick();
    void BokPrintClick();
    void BpdfPrintClick();
    void BcanPrintClick();
    void BbackClick();
    void BnextClick();
    void BdocCloseClick();

    QPlainTextEdit *Memo1 = nullptr;
    QPushButton *Bcon = nullptr;
    QFrame *Pcont = nullptr;
    QLabel *Label1 = nullptr;
    QListWidget *ListBox1 = nullptr;
    QPushButton *Bfind = nullptr, *Bclose = nullptr;
    QFrame *Pfind = nullptr;
    QLineEdit *Efind = nullptr;
    QPushButton *BfNext = nullptr, *BfCan = nullptr;
    QGroupBox *RG1 = nullptr;
    QButtonGroup *RG1Buttons = nullptr;
    QCheckBox *ChB1 = nullptr;
    QPushButton *Bfind1 = nullptr, *Bprint = nullptr;
    QFrame *Pprint = nullptr;
    QRadioButton *RG2Selected = nullptr, *RG2All = nullptr;
    QPushButton *BokPrint = nullptr, *BpdfPrint = nullptr, *BcanPrint = nullptr;
    QPushButton *Bback = nullptr, *Bnext = nullptr, *BdocClose = nullptr;
    FindDialog *FD1 = nullptr;

protected:
    void launchedAgain() override { clearView(); }
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    PrinterFactory &printers();
    void showEntry();
    bool loadDocument(const QString &path);
    QStringList linesToPrint();
    void ControlMouseDown(QWidget *panel, QPoint pos);
    void ControlMouseMove(QWidget *panel, QPoint pos);
    void ControlMouseUp(QWidget *panel);

    DocumentHistory History;
    int listSet_ = -1;
    qint64 pendingScroll_ = -1;
    bool Dragging = false;
    QPoint DragOrigin;
    PrinterFactory *printers_ = nullptr;
    std::unique_ptr<PrinterFactory> ownPrinters_;
};
