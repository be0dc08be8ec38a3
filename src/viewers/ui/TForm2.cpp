/*
 * Builds the archive window and carries out its actions. The pickers and the two radio buttons say
 * which archive is wanted; ButtonOpenClick reads them, has the text joined and gives it to the
 * view, and the menu and button handlers then work on what the view holds. The table of line times
 * belongs to the text on show, so the two are replaced or emptied together. A hit in the search
 * over many archives takes the same route: it sets the pickers, opens, then selects its line.
 */
#include "viewers/ui/TForm2.h"

#include "common/core/Clock.h"
#include "common/core/Dialogs.h"
#include "viewers/core/PrintCommand.h"
#include "viewers/core/TextSearch.h"
#include "viewers/ui/ArchiveFindDialog.h"
#include "viewers/ui/ArchiveTextView.h"
#include "viewers/ui/FindDialog.h"
#include "viewers/ui/PainterCanvas.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

TForm2::TForm2(QWidget *mainWindow) : SecondaryWindow(QStringLiteral("Archive"), mainWindow)
{
    setObjectName(QStringLiteral("Form2"));
    setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);

    auto *top = new QHBoxLayout;
    SpinEditD = new QSpinBox(this);
    SpinEditD->setObjectName(QStringLiteral("SpinEditD"));
    // The range goes one past each end of the longest month, so a step down from 1 or up from 31
    // still changes the value and reaches SpinEditDChange, where the date rule settles it.
    SpinEditD->setRange(0, 32);
    SpinEditD->setValue(1);
    // With the inner editor read-only the value moves by steps alone, so half-typed numbers do not
    // reach the change handlers.
    SpinEditD->findChild<QLineEdit *>()->setReadOnly(true);
    ComboBoxM = new QComboBox(this);
    ComboBoxM->setObjectName(QStringLiteral("ComboBoxM"));
    ComboBoxM->addItems(ArchiveMonthNames());
    ComboBoxM->setMaxVisibleItems(12);
    SpinEditY = new QSpinBox(this);
    SpinEditY->setObjectName(QStringLiteral("SpinEditY"));
    // The range has to come before the value: a new QSpinBox ends at 99 and would cut 2000 down to
    // that.
    SpinEditY->setRange(ArchiveDate::FirstYear, ArchiveDate::LastYear);
    SpinEditY->setValue(2000);
    SpinEditY->findChild<QLineEdit *>()->setReadOnly(true);
    rb_CapFile = new QRadioButton(QStringLiteral("Capture File"), this);
    rb_CapFile->setChecked(true);
    rb_LogFile = new QRadioButton(QStringLiteral("Log File"), this);
    ButtonOpen = new QPushButton(QStringLiteral("Open Archive"), this);
    ButtonFind = new QPushButton(QStringLiteral("Find"), this);
    ButtonFindAll = new QPushButton(QStringLiteral("Find in Archive"), this);
    for (QWidget *w :
         std::initializer_list<QWidget *>{SpinEditD, ComboBoxM, SpinEditY, rb_CapFile, rb_LogFile,
                                          ButtonOpen, ButtonFind, ButtonFindAll})
        top->addWidget(w);
    top->addStretch(1);

    Label1 = new QLabel(QStringLiteral("NoFile Open"), this);
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setAutoFillBackground(true);
    Label1->setStyleSheet(QStringLiteral("QLabel { background: aqua; font-weight: bold; }"));

    // The text is painted a screen at a time from the kept bytes; the
    // selection stays painted while the find dialog has the focus.
    MemoArch = new ArchiveTextView(this);
    MemoArch->setObjectName(QStringLiteral("MemoArch"));
    connect(MemoArch, &ArchiveTextView::copyRequested, this, &TForm2::Copy1Click);

    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(5, 5, 5, 5);
    v->addLayout(top);
    v->addWidget(Label1);
    v->addWidget(MemoArch, 1);

    PopupMenuArch = new QMenu(this);
    Copy1 = PopupMenuArch->addAction(QStringLiteral("Copy"));
    CopytoPrinter1 = PopupMenuArch->addAction(QStringLiteral("Copy to Printer"));
    SaveAsPdf1 = PopupMenuArch->addAction(QStringLiteral("Save as PDF"));
    SelectAll1 = PopupMenuArch->addAction(QStringLiteral("Select All"));
    Find1 = PopupMenuArch->addAction(QStringLiteral("Find"));
    GoToTime1 = PopupMenuArch->addAction(QStringLiteral("Go to Time..."));
    GoToTime1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
    GoToTime1->setShortcutContext(Qt::WindowShortcut);
    // An action that sits only in a popup menu does not answer its shortcut while the menu is
    // closed. Adding it to the window as well makes Ctrl+G work at any time the window is active.
    addAction(GoToTime1);
    MemoArch->addTimesActions(PopupMenuArch);
    // The lambda reads times_ at each call, so a table assigned later is used without setting this
    // again. It captures this, which outlives the view because the view is its child.
    MemoArch->setLineTimes([this](quint64 line) { return times_.at(qint64(line)); });
    MemoArch->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(MemoArch, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        // For a scroll area the point comes in viewport coordinates, so the viewport does the
        // mapping, not the view with its frame.
        PopupMenuArch->popup(MemoArch->viewport()->mapToGlobal(p));
    });
    connect(Copy1, &QAction::triggered, this, &TForm2::Copy1Click);
    connect(CopytoPrinter1, &QAction::triggered, this, &TForm2::CopytoPrinter1Click);
    connect(SaveAsPdf1, &QAction::triggered, this, &TForm2::SaveAsPdf1Click);
    connect(SelectAll1, &QAction::triggered, this, &TForm2::SelectAll1Click);
    connect(Find1, &QAction::triggered, this, &TForm2::ButtonFindClick);
    connect(GoToTime1, &QAction::triggered, this, &TForm2::GoToTime1Click);

    FindDialog1 = new FindDialog(this);
    FindDialog1->setObjectName(QStringLiteral("FindDialog1"));
    connect(FindDialog1, &FindDialog::find, this, &TForm2::FindDialog1Find);

    // These are connected last, so the starting values set above do not run the handlers. The spin
    // boxes signal changes made by code too, which is why the handlers test adjusting_; the combo
    // box's activated comes only from the operator.
    connect(SpinEditD, &QSpinBox::valueChanged, this, &TForm2::SpinEditDChange);
    connect(ComboBoxM, &QComboBox::activated, this, &TForm2::ComboBoxMClick);
    connect(SpinEditY, &QSpinBox::valueChanged, this, &TForm2::SpinEditYChange);
    connect(ButtonOpen, &QPushButton::clicked, this, &TForm2::ButtonOpenClick);
    connect(ButtonFind, &QPushButton::clicked, this, &TForm2::ButtonFindClick);
    connect(ButtonFindAll, &QPushButton::clicked, this, &TForm2::ButtonFindAllClick);
}

TForm2::~TForm2() = default;

// Makes a Qt printer factory at the first use if none was set, and keeps it for later calls. A
// factory given through setPrinters is held by plain pointer and is not owned, so it must outlive
// its use here.
PrinterFactory &TForm2::printers()
{
    if (!printers_) {
        ownPrinters_ = std::make_unique<QtPrinterFactory>();
        printers_ = ownPrinters_.get();
    }
    return *printers_;
}

// The combo box counts from 0 and the date from 1: index 0 is month 1. In the middle of a step the
// day can be 0 or 32.
ArchiveDate TForm2::pickedDate() const
{
    return {SpinEditD->value(), ComboBoxM->currentIndex() + 1, SpinEditY->value()};
}

// Writes the three pickers as one change. Without adjusting_ the first setValue would run
// SpinEditYChange on a mix of the new year and the old month and day, and write that mix back over
// the date being set.
void TForm2::setPickedDate(const ArchiveDate &d)
{
    adjusting_ = true;
    SpinEditY->setValue(d.year);
    ComboBoxM->setCurrentIndex(d.month - 1);
    SpinEditD->setValue(d.day);
    adjusting_ = false;
}

void TForm2::resetToDate(const QDate &today)
{
    setPickedDate({today.day(), today.month(), today.year()});
    MemoArch->clear();
    times_ = {};
    Label1->setText(QStringLiteral("No File Open"));
}

void TForm2::launchedAgain()
{
    resetToDate(clock_ ? clock_->today() : QDate::currentDate());
}

// Wraps the rule for the view, which also offers a line number that is dropped here: the colour
// depends on the line's bytes alone. The function passed in must hold a callable.
void TForm2::setLineColours(std::function<QColor(const QByteArray &line)> colour)
{
    MemoArch->setLineBand(
        [colour = std::move(colour)](quint64, const QByteArray &bytes) { return colour(bytes); });
}

void TForm2::lineColoursChanged()
{
    // A scroll area paints in its viewport, so that is what gets the update; the text and the
    // selection stay as they are.
    MemoArch->viewport()->update();
}

void TForm2::SpinEditDChange()
{
    if (adjusting_)
        return;
    // The same three steps serve each picker: take the date as it now stands, let ArchiveDate's
    // rule for the changed part correct the copy, and write the result back with the handlers held
    // off.
    ArchiveDate d = pickedDate();
    d.SpinEditDChange();
    setPickedDate(d);
}

void TForm2::ComboBoxMClick()
{
    if (adjusting_)
        return;
    ArchiveDate d = pickedDate();
    d.ComboBoxMClick();
    setPickedDate(d);
}

void TForm2::SpinEditYChange()
{
    if (adjusting_)
        return;
    ArchiveDate d = pickedDate();
    d.SpinEditYChange();
    setPickedDate(d);
}

void TForm2::ButtonOpenClick()
{
    const ArchiveDate d = pickedDate();
    const ArchiveKind kind = rb_LogFile->isChecked() ? ArchiveKind::Log : ArchiveKind::Capture;
    // Day 0 and 32 never stay in the picker; a log ignores the day.
    const QDate date(d.year, d.month, kind == ArchiveKind::Log ? 1 : d.day);
    // The day's times record is read before the text, so it names no line
    // the text lacks; its lines are decoded as the view asks for them. A log
    // has none.
    const QByteArray record = kind == ArchiveKind::Capture
                                  ? ArchiveTimes::readRecord(programFolder_, date)
                                  : QByteArray();
    // The call runs on the window's own thread and the event loop waits for it, so setText alone
    // would not show the progress; repaint draws each label at once.
    const ArchiveOpenResult r = OpenArchive(programFolder_, kind, date, [this](const QString &l) {
        Label1->setText(l);
        Label1->repaint();
    });
    Label1->setText(r.label);
    if (r.outcome == ArchiveOpenResult::Failed) {
        dialogs().error(r.error);
        return;
    }
    if (r.outcome == ArchiveOpenResult::NoFile)
        return;
    // The bound comes from the worst case, where each byte is a line break: 3 such bytes make at
    // most 4 lines, size 3 plus 1, and an empty text still allows 1.
    MemoArch->setBytes(r.text);
    // The day cannot hold more lines than it has bytes, which bounds the
    // table without counting them.
    times_ = ArchiveTimes::place(record, r.text, r.captureOffset, r.text.size() + 1);
    // The old position counted in the text just replaced.
    SearchPos = 0;
    MemoArch->setFocus();
}

void TForm2::ButtonFindClick()
{
    SearchPos = 0;
    FindDialog1->execute();
}

void TForm2::FindDialog1Find()
{
    const FindResult r = MemoArch->text().find(FindDialog1->findText(), FindDialog1->matchCase(),
                                               SearchPos, SearchEnding::Archive);
    if (!r.found) {
        dialogs().error(r.message);
        return;
    }
    MemoArch->selectJoinedRange(r.selStart, r.selLength);
    MemoArch->setFocus();
}

void TForm2::Copy1Click()
{
    QApplication::clipboard()->setText(MemoArch->selectedText());
}

QString TForm2::headerText() const
{
    return ArchiveHeaderText(SpinEditD->text(), ComboBoxM->currentText(), SpinEditY->text());
}

void TForm2::CopytoPrinter1Click()
{
    // Prints the selection, not the file; to print the whole text the operator uses Select All
    // first.
    PrintLinesCommand(printers(), dialogs(), SelectionToLines(MemoArch->selectedText()),
                      headerText(), 204);
}

void TForm2::SaveAsPdf1Click()
{
    SaveLinesAsPdfCommand(printers(), dialogs(), SelectionToLines(MemoArch->selectedText()),
                          headerText(), 204);
}

void TForm2::SelectAll1Click()
{
    MemoArch->selectAll();
}

void TForm2::GoToTime1Click()
{
    QString value;
    if (!dialogs().inputBox(QStringLiteral("Go to Time"), QStringLiteral("Time (hh:mm:ss)"), value))
        return;
    goToTime(value);
}

// Turns the typed text into milliseconds of the day, then into the first line at or after that
// time. The typing is checked first, so a bad entry is reported as such even when the file has no
// times.
void TForm2::goToTime(const QString &typed)
{
    const std::optional<qint32> ms = ParseTimeOfDay(typed);
    if (!ms) {
        dialogs().error(QLatin1Char('\'') + typed + QStringLiteral("' is not a time of day."));
        return;
    }
    if (times_.isEmpty()) {
        dialogs().information(QStringLiteral("The lines of this file have no times."));
        return;
    }
    const qint64 line = times_.firstAtOrAfter(*ms);
    // A negative number means no line is late enough. The upper test also keeps the line inside
    // the text before it is narrowed to int: with 10 lines, 9 is the last one accepted.
    if (line < 0 || line >= MemoArch->lineCount()) {
        dialogs().information(QStringLiteral("No line arrived at or after ") +
                              LineTimes::text(*ms) + QLatin1Char('.'));
        return;
    }
    MemoArch->selectLine(int(line));
    MemoArch->setFocus();
}

void TForm2::ButtonFindAllClick()
{
    // The dialog is made once and kept as a child of this window. Connecting inside this branch
    // matters: a connection on each press would open a hit several times.
    if (!FindAllDialog) {
        FindAllDialog = new ArchiveFindDialog(this);
        connect(FindAllDialog, &ArchiveFindDialog::openHit, this,
                [this](ArchiveKind kind, const QDate &date, qint64 line, const QString &) {
                    openAtLine(kind, date, line);
                });
    }
    // Passed on at each press, so a folder changed since the last one is followed.
    FindAllDialog->setProgramFolder(programFolder_);
    FindAllDialog->show();
    // Showing a window that is already visible does not bring it forward; raising and activating
    // it does.
    FindAllDialog->raise();
    FindAllDialog->activateWindow();
}

// Works through the same controls as the operator, so the pickers and the text name the same
// archive afterwards. The date goes in as given, since the change handlers are held off. Opening
// finishes before the call returns, so the line is checked against the lines then in the view.
void TForm2::openAtLine(ArchiveKind kind, const QDate &date, qint64 line)
{
    setPickedDate({date.day(), date.month(), date.year()});
    (kind == ArchiveKind::Log ? rb_LogFile : rb_CapFile)->setChecked(true);
    ButtonOpenClick();
    if (line < 0 || line >= MemoArch->lineCount())
        return;
    MemoArch->selectLine(int(line));
    MemoArch->setFocus();
}
