/*
 * Shows one sub-table at a time and turns the operator's actions into moves of walker_, which
 * holds the current sub-table and the path. The slots that move it change the walker first and
 * then call showWalker(), which redraws the spin box, path, grid, list and dialled-code result
 * from that state. Bytes and names arrive through TableT6251(); until then the widgets are drawn
 * from an empty array.
 */
#include "tables/ui/PanelT6251.h"

#include "tables/ui/TableGrid.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableWidget>

PanelT6251::PanelT6251(const QString &workDir, QWidget *parent) : QWidget(parent), workDir_(workDir)
{
    setObjectName("PanelT6251");
    setAutoFillBackground(true);
    StringGridT6251 = TableGrid::Make(
        this, 16, {QStringLiteral("\u2116"), QString(), "Code Type", "Code Type Identifier"},
        {20, 37, 251, 173});
    StringGridT6251->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The digit labels are the same for every sub-table, so they are written once here;
    // LoadTableT6251() fills only columns 1 to 3.
    for (int e = 0; e < T6251::Entries; ++e)
        TableGrid::SetCell(StringGridT6251, e, 0, T6251::DigitLabel(e));

    Label13 = new QLabel("Table", this);
    SpinEditT6251 = new QSpinBox(this);
    SpinEditT6251->setRange(0, T6251::SubTables - 1);
    // Stepping up from the last sub-table leads to 0, and down from 0 to the last.
    SpinEditT6251->setWrapping(true);
    if (auto *edit = SpinEditT6251->findChild<QLineEdit *>())
        edit->setReadOnly(true); // steps only, no typing
    Label12 = new QLabel("Used by :", this);
    ListBox1 = new QListWidget(this);
    ListBox1->setFlow(QListView::LeftToRight);
    ListBox1->setWrapping(true);
    ListBox1->setGridSize(QSize(34, 18));
    ListBox1->setFixedHeight(44);
    Label11 = new QLabel("Digits : ", this);
    EditT6251 = new QLineEdit(this);
    EditT6251->setReadOnly(true);
    Label14 = new QLabel("Begin from:", this);
    ButtonBack = new QPushButton("< Back", this);
    ButtonT6251Exit = TableGrid::MakeCloseButton(this);
    ButtonExport = new QPushButton("Export...", this);

    auto *top = new QHBoxLayout;
    top->addWidget(Label13);
    top->addWidget(SpinEditT6251);
    top->addWidget(Label14);
    top->addStretch();
    top->addWidget(ButtonExport);
    top->addWidget(ButtonT6251Exit);
    auto *path = new QHBoxLayout;
    path->addWidget(Label11);
    path->addWidget(EditT6251, 1);
    path->addWidget(ButtonBack);
    EditDialled = new QLineEdit(this);
    EditDialled->setPlaceholderText("Dialled code");
    EditDialled->setMaxLength(64);
    EditDialled->setFixedWidth(140);
    LabelDialled = new QLabel(this);
    LabelDialled->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A long walk is read whole on a narrow screen: it wraps.
    LabelDialled->setWordWrap(true);
    auto *dialled = new QHBoxLayout;
    dialled->addWidget(new QLabel("Dialled code :", this));
    dialled->addWidget(EditDialled);
    dialled->addWidget(LabelDialled, 1);
    auto *layout = new QGridLayout(this);
    layout->addLayout(top, 0, 0);
    layout->addWidget(StringGridT6251, 1, 0);
    layout->addWidget(Label12, 2, 0);
    layout->addWidget(ListBox1, 3, 0);
    layout->addLayout(path, 4, 0);
    layout->addLayout(dialled, 5, 0);
    // Must come after every widget is made, EditDialled and LabelDialled included, because
    // showWalker() reaches them all through plain pointers that have no value before their new.
    showWalker();

    connect(SpinEditT6251, &QSpinBox::valueChanged, this, &PanelT6251::SpinEditT6251Change);
    // The grid counts rows from 0 and the slot from 1: a double click on the first row passes 1.
    connect(StringGridT6251, &QTableWidget::cellDoubleClicked, this,
            [this](int row, int) { StringGridT6251DblClick(row + 1); });
    connect(EditDialled, &QLineEdit::textChanged, this, &PanelT6251::EditDialledChange);
    connect(ButtonBack, &QPushButton::clicked, this, &PanelT6251::ButtonBackClick);
    connect(ListBox1, &QListWidget::itemDoubleClicked, this, &PanelT6251::ListBox1DblClick);
    connect(ButtonT6251Exit, &QPushButton::clicked, this, &PanelT6251::ButtonT6251ExitClick);
    connect(ButtonExport, &QPushButton::clicked, this, [this] {
        // The sub-table is read when the button is clicked, so the name follows the view:
        // sub-table 5 gives "T6251-5".
        emit exportRequested(StringGridT6251, QStringLiteral("T6251-%1").arg(walker_.subTable()));
    });
}

// Bytes and names are replaced before the walker is reopened and drawn, since showWalker() decodes
// from both.
void PanelT6251::TableT6251(const QByteArray &bytes)
{
    bytes_ = bytes;
    const QString classDat = TrunkGroupNames::PathIn(workDir_);
    // While this is false the decoder gets a null pointer in place of names_, which tells a
    // missing Class.dat from one whose names are empty.
    namesRead_ = QFileInfo::exists(classDat) && names_.load(classDat);
    show();
    raise();
    walker_.open();
    showWalker();
}

void PanelT6251::showWalker()
{
    {
        // The program moves the spin box: no change signal, the path stays.
        const QSignalBlocker block(SpinEditT6251);
        SpinEditT6251->setValue(walker_.subTable());
    }
    Label14->setText(walker_.beginFrom());
    EditT6251->setText(walker_.pathText());
    // The colour is set on every redraw, not only at the end of a path, so the yellow goes away
    // again after a step back.
    QPalette p = EditT6251->palette();
    p.setColor(QPalette::Base,
               walker_.ended() ? QColor(Qt::yellow) : palette().color(QPalette::Button));
    EditT6251->setPalette(p);
    LoadTableT6251();
    // The typed code is walked from the sub-table shown, so its result is out of date as soon as
    // the walker moves.
    EditDialledChange();
}

// Runs on every change of the text as well as from showWalker(). It only reads the walker: the
// path followed with double clicks stays as it is.
void PanelT6251::EditDialledChange()
{
    const QString digits = EditDialled->text();
    if (digits.trimmed().isEmpty() || bytes_.isEmpty()) {
        LabelDialled->clear();
        return;
    }
    const T6251::CodeSummary s =
        T6251::WalkCode(bytes_, walker_.subTable(), digits, namesRead_ ? &names_ : nullptr);
    LabelDialled->setText(QStringLiteral("from %1: %2").arg(walker_.subTable()).arg(s.text));
}

void PanelT6251::LoadTableT6251()
{
    const int s = walker_.subTable();
    ListBox1->clear();
    for (int t : T6251::UsedBy(bytes_, s))
        ListBox1->addItem(QString::number(t));
    const QList<T6251::Row> rows = T6251::SubTableRows(bytes_, s, namesRead_ ? &names_ : nullptr);
    // Cells are overwritten in place; were the list shorter than the grid, the rows below it would
    // keep their old text.
    for (int e = 0; e < rows.size(); ++e) {
        TableGrid::SetCell(StringGridT6251, e, 1, rows[e].code);
        TableGrid::SetCell(StringGridT6251, e, 2, rows[e].text);
        TableGrid::SetCell(StringGridT6251, e, 3, rows[e].identifier);
    }
}

// ListBox1DblClick() calls this too, so a jump from the list is handled like a step of the spin
// box.
void PanelT6251::SpinEditT6251Change(int value)
{
    walker_.operatorChange(value);
    showWalker();
}

// The row counts from 1 and goes to the walker unchanged. When the walker reports false nothing is
// redrawn.
void PanelT6251::StringGridT6251DblClick(int row)
{
    if (walker_.doubleClick(bytes_, row, namesRead_ ? &names_ : nullptr))
        showWalker();
}

void PanelT6251::ButtonBackClick()
{
    if (walker_.back())
        showWalker();
}

void PanelT6251::ListBox1DblClick()
{
    const QListWidgetItem *item = ListBox1->currentItem();
    if (!item)
        return;
    bool ok = false;
    // The number is copied out before the jump, because the redraw clears ListBox1 and so deletes
    // this item.
    const int s = item->text().toInt(&ok);
    if (ok)
        SpinEditT6251Change(s);
}

void PanelT6251::ButtonT6251ExitClick()
{
    // Closing drops the names but keeps the bytes and the walker; the next TableT6251() sets all
    // of them anew.
    hide();
    names_ = TrunkGroupNames();
    namesRead_ = false;
}
