/*
 * Runs the documentation reader: a chosen set is listed in a floating contents panel, and opening
 * an entry loads its file into the text view and records it in the history. Back, Next and Close
 * move the history first and then load whatever entry is current. The reader's place has to be
 * read before the view is cleared, since clearing loses it. A place the view cannot reach yet
 * waits in pendingScroll_ until the layout has grown far enough. The panels are plain child
 * frames, dragged and given their keys through the window's event filter.
 */
#include "viewers/ui/TForm3.h"

#include "common/core/Cp1251.h"
#include "common/core/Dialogs.h"
#include "viewers/core/PrintCommand.h"
#include "viewers/core/TextSearch.h"
#include "viewers/ui/FindDialog.h"
#include "viewers/ui/PainterCanvas.h"
#include "viewers/ui/TextViewTools.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QFontDatabase>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace
{

// Makes a frame that lies over other widgets: it fills its background, or what is underneath would
// show through. The explicit hide keeps it out of sight when the window itself is shown. The
// parent owns it.
QFrame *panel(QWidget *parent, const char *name)
{
    auto *p = new QFrame(parent);
    p->setObjectName(QLatin1String(name));
    p->setFrameStyle(QFrame::Panel | QFrame::Raised);
    p->setLineWidth(2);
    p->setAutoFillBackground(true);
    p->hide();
    return p;
}

} // namespace

TForm3::TForm3(QWidget *mainWindow) : SecondaryWindow(QStringLiteral("Documentation"), mainWindow)
{
    setObjectName(QStringLiteral("Form3"));

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QPalette pal = Memo1->palette();
    // The inactive colours are made equal to the active ones, so a found passage stays plainly
    // marked while the find dialog has the focus.
    pal.setColor(QPalette::Inactive, QPalette::Highlight,
                 pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText,
                 pal.color(QPalette::Active, QPalette::HighlightedText));
    Memo1->setPalette(pal);
    // Finishes a scroll that scrollTo had to put off. With 500 waiting, a range up to 300 changes
    // nothing; when it grows to 800 the view jumps to 500 and the wait ends. -1 means nothing is
    // waiting.
    connect(Memo1->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int max) {
        if (pendingScroll_ >= 0 && pendingScroll_ <= max) {
            Memo1->verticalScrollBar()->setValue(int(pendingScroll_));
            pendingScroll_ = -1;
        }
    });

    Bcon = new QPushButton(QStringLiteral("Contents"), this);
    RG1 = new QGroupBox(QStringLiteral("Documentation"), this);
    RG1Buttons = new QButtonGroup(this);
    auto *rgl = new QHBoxLayout(RG1);
    for (int i = 0; i < DocumentationSets().size(); ++i) {
        auto *b = new QRadioButton(DocumentationSets()[i].item, RG1);
        // The button's id is its index in DocumentationSets(), which chosenSet returns and
        // BconClick uses for the lookup.
        RG1Buttons->addButton(b, i);
        rgl->addWidget(b);
    }
    // Needs at least one documentation set, as button(0) is null otherwise.
    RG1Buttons->button(0)->setChecked(true);
    ChB1 = new QCheckBox(QStringLiteral("Word Wrap"), this);
    Bfind1 = new QPushButton(QStringLiteral("Find"), this);
    Bprint = new QPushButton(QStringLiteral("Print"), this);
    Bback = new QPushButton(QStringLiteral("<"), this);
    Bnext = new QPushButton(QStringLiteral(">"), this);
    Bback->setToolTip(QStringLiteral("Back: the document opened before"));
    Bnext->setToolTip(QStringLiteral("Next: the document opened after"));
    BdocClose = new QPushButton(QStringLiteral("x"), this);
    BdocClose->setToolTip(QStringLiteral("Close the document"));
    for (QPushButton *b : {Bback, Bnext, BdocClose})
        b->setFixedWidth(28);

    auto *top = new QHBoxLayout;
    top->addWidget(Bcon);
    top->addWidget(RG1);
    top->addWidget(ChB1);
    top->addWidget(Bfind1);
    top->addWidget(Bprint);
    top->addStretch(1);
    top->addWidget(Bback);
    top->addWidget(Bnext);
    top->addWidget(BdocClose);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(5, 5, 5, 5);
    v->addLayout(top);
    v->addWidget(Memo1, 1);

    // The contents panel floats over the text, can be dragged, and holds the
    // contents search panel.
    Pcont = panel(this, "Pcont");
    // Left out of the window's layout on purpose: a layout would put the panel back at the next
    // resize after a drag.
    Pcont->setGeometry(60, 80, 560, 420);
    Label1 = new QLabel(QStringLiteral("Contents for "), Pcont);
    Bfind = new QPushButton(QStringLiteral("Find"), Pcont);
    Bclose = new QPushButton(QStringLiteral("x"), Pcont);
    Bclose->setFixedWidth(24);
    ListBox1 = new QListWidget(Pcont);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    auto *ch = new QHBoxLayout;
    ch->addWidget(Label1, 1);
    ch->addWidget(Bfind);
    ch->addWidget(Bclose);
    auto *cv = new QVBoxLayout(Pcont);
    cv->addLayout(ch);
    cv->addWidget(ListBox1, 1);

    // A child of Pcont, so it moves and hides with it and its coordinates count from there: with
    // Pcont at 60, 80 it appears at 180, 200 in the window.
    Pfind = panel(Pcont, "Pfind");
    Pfind->setGeometry(120, 120, 320, 80);
    Efind = new QLineEdit(Pfind);
    BfNext = new QPushButton(QStringLiteral("Find Next"), Pfind);
    BfNext->setDefault(true);
    BfCan = new QPushButton(QStringLiteral("Cancel"), Pfind);
    auto *fl = new QHBoxLayout(Pfind);
    fl->addWidget(Efind, 1);
    fl->addWidget(BfNext);
    fl->addWidget(BfCan);
    Efind->installEventFilter(this);

    Pprint = panel(this, "Pprint");
    Pprint->resize(260, 130);
    auto *pv = new QVBoxLayout(Pprint);
    auto *rg2 = new QGroupBox(QStringLiteral("Print Type"), Pprint);
    auto *rg2l = new QVBoxLayout(rg2);
    RG2Selected = new QRadioButton(QStringLiteral("Print Selected Text"), rg2);
    RG2All = new QRadioButton(QStringLiteral("Print All Text"), rg2);
    RG2Selected->setChecked(true);
    rg2l->addWidget(RG2Selected);
    rg2l->addWidget(RG2All);
    pv->addWidget(rg2);
    auto *pb = new QHBoxLayout;
    BokPrint = new QPushButton(QStringLiteral("Ok"), Pprint);
    BokPrint->setDefault(true);
    BpdfPrint = new QPushButton(QStringLiteral("Save as PDF"), Pprint);
    BcanPrint = new QPushButton(QStringLiteral("Cancel"), Pprint);
    pb->addWidget(BokPrint);
    pb->addWidget(BpdfPrint);
    pb->addWidget(BcanPrint);
    pv->addLayout(pb);

    FD1 = new FindDialog(this);
    FD1->setObjectName(QStringLiteral("FD1"));

    // The filter sits on the frames themselves, so a press taken by a button or the list inside
    // them does not start a drag.
    for (QWidget *p : {static_cast<QWidget *>(Pcont), static_cast<QWidget *>(Pfind)})
        p->installEventFilter(this);

    connect(Bcon, &QPushButton::clicked, this, &TForm3::BconClick);
    // idClicked comes from the operator's click, not from setChecked, so the choice made above did
    // not open the contents.
    connect(RG1Buttons, &QButtonGroup::idClicked, this, &TForm3::RG1Click);
    connect(ListBox1, &QListWidget::itemDoubleClicked, this, &TForm3::ListBox1DblClick);
    ListBox1->installEventFilter(this);
    connect(Bclose, &QPushButton::clicked, this, &TForm3::BcloseClick);
    connect(Bfind, &QPushButton::clicked, this, &TForm3::BfindClick);
    connect(BfNext, &QPushButton::clicked, this, &TForm3::BfNextClick);
    connect(BfCan, &QPushButton::clicked, this, &TForm3::BfCanClick);
    connect(Bfind1, &QPushButton::clicked, this, &TForm3::Bfind1Click);
    connect(FD1, &FindDialog::find, this, &TForm3::FD1Find);
    connect(ChB1, &QCheckBox::clicked, this, &TForm3::ChB1Click);
    connect(Bprint, &QPushButton::clicked, this, &TForm3::BprintClick);
    connect(BokPrint, &QPushButton::clicked, this, &TForm3::BokPrintClick);
    connect(BpdfPrint, &QPushButton::clicked, this, &TForm3::BpdfPrintClick);
    connect(BcanPrint, &QPushButton::clicked, this, &TForm3::BcanPrintClick);
    connect(Bback, &QPushButton::clicked, this, &TForm3::BbackClick);
    connect(Bnext, &QPushButton::clicked, this, &TForm3::BnextClick);
    connect(BdocClose, &QPushButton::clicked, this, &TForm3::BdocCloseClick);
}

TForm3::~TForm3() = default;

// Falls back to a Qt factory made at first use and owned here; one set from outside is only
// borrowed.
PrinterFactory &TForm3::printers()
{
    if (!printers_) {
        ownPrinters_ = std::make_unique<QtPrinterFactory>();
        printers_ = ownPrinters_.get();
    }
    return *printers_;
}

void TForm3::clearView()
{
    Memo1->clear();
    setWindowTitle(QStringLiteral("Documentation"));
}

// checkedId is -1 when no button is checked; the maximum turns that into set 0, so the result can
// be used as an index.
int TForm3::chosenSet() const
{
    return std::max(0, RG1Buttons->checkedId());
}

// While a scroll is waiting, its target counts as the position. If the target is 900 and the bar
// has only got to 400, leaving the document records 900, the place the reader was meant to have.
qint64 TForm3::scrollPos() const
{
    return pendingScroll_ >= 0 ? pendingScroll_ : Memo1->verticalScrollBar()->value();
}

// Goes there at once if the bar reaches that far, which also cancels an older wait. Otherwise the
// target is kept for the rangeChanged handler and the view shows the furthest place it has.
void TForm3::scrollTo(qint64 pos)
{
    QScrollBar *sb = Memo1->verticalScrollBar();
    if (pos <= sb->maximum()) {
        pendingScroll_ = -1;
        sb->setValue(int(pos));
    } else {
        // The view has not laid out that far yet.
        pendingScroll_ = pos;
        sb->setValue(sb->maximum());
    }
}

// Shows the contents and reads them only when needed: a filled list of the same set is kept, with
// its selection. An empty list is always read again, so after a failed read the next click tries
// once more.
void TForm3::BconClick()
{
    Pcont->show();
    Pcont->raise();
    const int set = chosenSet();
    if (ListBox1->count() > 0 && listSet_ == set) {
        ListBox1->setFocus();
        return;
    }
    ListBox1->clear();
    listSet_ = set;
    const DocSet &ds = DocumentationSets()[set];
    Label1->setText(ds.label);
    QString error;
    const QList<ContentsEntry> entries = BuildContents(Folders.docFolder(ds.folder), &error);
    for (const ContentsEntry &e : entries) {
        // The item's text is what the operator sees and searches, its user data is the path to
        // open. Constructing it with the list adds it there, and clear() deletes it.
        auto *item = new QListWidgetItem(e.line(), ListBox1);
        item->setData(Qt::UserRole, e.path);
    }
    // Reported after the list is filled, so entries returned along with an error are still shown.
    if (!error.isEmpty())
        dialogs().error(QStringLiteral("I/O error: ") + error);
    ListBox1->setFocus();
}

// A click on the set already listed does nothing. listSet_ starts at -1, so the first click on any
// set opens the contents.
void TForm3::RG1Click()
{
    if (chosenSet() != listSet_)
        BconClick();
}

// Reads the whole file into the view, or reports why it cannot and returns false. Both callers
// clear the view beforehand, so a failure leaves it empty and not showing the previous document.
bool TForm3::loadDocument(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        dialogs().error(QStringLiteral("Cannot open file ") + path + QStringLiteral(": ") +
                        f.errorString());
        return false;
    }
    TextViewTools::setBytes(Memo1, f.readAll());
    return true;
}

void TForm3::ListBox1DblClick()
{
    QListWidgetItem *item = ListBox1->currentItem();
    if (!item)
        return;
    SearchPos = 0;
    const QString path = item->data(Qt::UserRole).toString();
    // The position belongs to the document being left, so it is taken before the view is cleared;
    // afterwards it would be that of an empty text.
    History.open(path, scrollPos());
    Memo1->clear();
    // A wait left over from the old document would otherwise scroll the new one.
    pendingScroll_ = -1;
    setWindowTitle(QStringLiteral("Open Document ") + item->text());
    Pcont->hide();
    loadDocument(path);
    Memo1->setFocus();
}

// Shows the history's current entry for Back, Next and Close. The caller moves the history first
// and makes sure it is not empty. The kept place is applied only when the file could be read.
void TForm3::showEntry()
{
    SearchPos = 0;
    const DocumentHistory::Entry e = History.current();
    Memo1->clear();
    pendingScroll_ = -1;
    setWindowTitle(QStringLiteral("Open Document ") + e.path);
    if (loadDocument(e.path))
        scrollTo(e.scrollPos);
    Memo1->setFocus();
}

void TForm3::BbackClick()
{
    // The present position goes along with the step, so that coming back can restore it. False
    // means there is nowhere to go, and the view stays as it is.
    if (History.back(scrollPos()))
        showEntry();
}

void TForm3::BnextClick()
{
    if (History.forward(scrollPos()))
        showEntry();
}

// No position is passed, as the closed document is not returned to. If others remain, the one that
// is now current is loaded; after the last one the view and the title go back to their starting
// state.
void TForm3::BdocCloseClick()
{
    if (!History.close())
        return;
    if (History.isEmpty()) {
        Memo1->clear();
        pendingScroll_ = -1;
        setWindowTitle(QStringLiteral("Documentation"));
        return;
    }
    showEntry();
}

void TForm3::BcloseClick()
{
    Pcont->hide();
    Memo1->setFocus();
}

// The contents search has its own position, so starting it does not disturb a search in the
// document.
void TForm3::BfindClick()
{
    ContentsSearchPos = 0;
    Efind->clear();
    Pfind->show();
    Pfind->raise();
    Efind->setFocus();
}

// Also run by Enter in the search box. The lines are collected in row order, so the index found is
// the row to select; a negative one means no match, and the message says so.
void TForm3::BfNextClick()
{
    QStringList lines;
    for (int i = 0; i < ListBox1->count(); ++i)
        lines << ListBox1->item(i)->text();
    QString message;
    const int at = FindInContents(lines, Efind->text(), ContentsSearchPos, message);
    if (at < 0) {
        dialogs().information(message);
        return;
    }
    ListBox1->setCurrentRow(at);
}

void TForm3::BfCanClick()
{
    Pfind->hide();
}

void TForm3::Bfind1Click()
{
    SearchPos = 0;
    FD1->execute();
}

void TForm3::FD1Find()
{
    TextViewTools::findNext(Memo1, FD1, SearchPos, SearchEnding::Document, dialogs());
}

void TForm3::ChB1Click()
{
    // The view lays itself out again; the reader keeps his place.
    const qint64 top = scrollPos();
    // The place was read before this switch because a new wrap mode changes the scroll range.
    if (ChB1->isChecked()) {
        Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    } else {
        Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
        Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    }
    // Goes through scrollTo because the new layout may not reach that far yet; the rangeChanged
    // handler then completes the move.
    scrollTo(top);
}

void TForm3::BprintClick()
{
    // Worked out at each showing, so it follows the window's size: in a window of 800 by 600 the
    // panel's corner goes to 332, 240.
    Pprint->move(width() / 2 - 68, height() / 2 - 60);
    Pprint->show();
    Pprint->raise();
    BokPrint->setFocus();
}

// Both print commands take their lines from here. Unless Print All is checked, only the selected
// text is used.
QStringList TForm3::linesToPrint()
{
    if (RG2All->isChecked())
        return TextViewTools::displayLines(Memo1);
    return SelectionToLines(TextViewTools::selectedText(Memo1));
}

void TForm3::BokPrintClick()
{
    Pprint->hide();
    // The page header is made from the window title, which names the open document.
    PrintLinesCommand(printers(), dialogs(), linesToPrint(), DocumentHeaderText(windowTitle()));
}

void TForm3::BpdfPrintClick()
{
    Pprint->hide();
    SaveLinesAsPdfCommand(printers(), dialogs(), linesToPrint(), DocumentHeaderText(windowTitle()));
}

void TForm3::BcanPrintClick()
{
    Pprint->hide();
}

// The history lasts only while the window is open; the close itself is left to the base class.
void TForm3::closeEvent(QCloseEvent *e)
{
    History.clear();
    SecondaryWindow::closeEvent(e);
}

// Remembers where inside the panel it was taken hold of. Grabbing the mouse keeps the moves coming
// when the pointer runs ahead of the panel; ControlMouseUp must release it.
void TForm3::ControlMouseDown(QWidget *panel, QPoint pos)
{
    DragOrigin = pos;
    Dragging = true;
    panel->grabMouse();
}

// The position is relative to the panel, so its distance from the starting point is the step still
// to make. A panel at 60, 80 held at 10, 10 with the pointer now at 25, 14 moves to 75, 84, which
// puts the pointer back at 10, 10 within it.
void TForm3::ControlMouseMove(QWidget *panel, QPoint pos)
{
    if (Dragging)
        panel->move(panel->x() + pos.x() - DragOrigin.x(), panel->y() + pos.y() - DragOrigin.y());
}

void TForm3::ControlMouseUp(QWidget *panel)
{
    Dragging = false;
    panel->releaseMouse();
}

// Returning true ends the event here; whatever is not handled goes on to the base class.
bool TForm3::eventFilter(QObject *watched, QEvent *event)
{
    // Enter on the contents opens the chosen document, as a double click does.
    if (watched == ListBox1 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Return is the main key and Enter the one on the keypad; Qt reports them apart.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            ListBox1DblClick();
            return true;
        }
    }
    if (watched == Efind && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            BfNextClick();
            return true;
        }
        if (key == Qt::Key_Escape) {
            BfCanClick();
            return true;
        }
    }
    if (watched == Pcont || watched == Pfind) {
        // The drag uses whichever frame got the event. Because the event is consumed, a press on
        // Pfind does not pass on to its parent Pcont and drag that as well.
        auto *panelWidget = static_cast<QWidget *>(watched);
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            ControlMouseDown(panelWidget, static_cast<QMouseEvent *>(event)->position().toPoint());
            return true;
        case QEvent::MouseMove:
            ControlMouseMove(panelWidget, static_cast<QMouseEvent *>(event)->position().toPoint());
            return true;
        case QEvent::MouseButtonRelease:
            ControlMouseUp(panelWidget);
            return true;
        default:
            break;
        }
    }
    return SecondaryWindow::eventFilter(watched, event);
}
