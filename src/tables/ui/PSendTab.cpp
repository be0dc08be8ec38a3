/*
 * Fills the send-table view from raw table bytes, using the grid cells themselves as the only
 * store: no table bytes are kept in the widget. Each Table function writes its own cells and then
 * brings the view to the front, and the two trunk-group tables also refresh the names from
 * Class.dat. Later steps read the cells back: a double click takes the send table number from the
 * trunk-group grid, selects that row in the T6271 grid, and the row's text is decoded into the
 * instruction grid.
 */
#include "tables/ui/PSendTab.h"

#include "common/core/Cp1251.h"
#include "tables/core/SendTables.h"
#include "tables/core/TrunkGroupNames.h"
#include "tables/ui/TableGrid.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>

PSendTab::PSendTab(const QString &workDir, QWidget *parent) : QWidget(parent), workDir_(workDir)
{
    setObjectName("PSendTab");
    setAutoFillBackground(true);
    Label10 = new QLabel("T5691 - Trunk Group Send Table Number", this);
    Label17 = new QLabel("T5781 - Send Additional Digits", this);
    Label28 = new QLabel("STN - Send Table Number", this);
    Label29 = new QLabel("MD - Missing Digits", this);
    // The column order is fixed by the code that fills the grid: 1 is written by writeGroupRows(),
    // 2 by TableT5691() and 3 to 6 by TableT5781(). SGt5691DblClick() reads column 2 back, so
    // moving a column means changing all of them.
    SGt5691 = TableGrid::Make(this, 64,
                              {QStringLiteral("\u2116"), "Trunk Group Name", "STN", "Indikator 0",
                               "Dig 0", "Indikator 1", "Dig 1"},
                              {22, 168, 32, 60, 35, 59, 34});
    SGt5691->setSelectionBehavior(QAbstractItemView::SelectRows);
    for (int g = 0; g < SendTables::Groups; ++g)
        TableGrid::SetCell(SGt5691, g, 0, QString::number(g));
    GroupBox2 = new QGroupBox("T6271 - Sending Instruction Table", this);
    SGt6271 = TableGrid::Make(GroupBox2, 16,
                              {QStringLiteral("\u2116"), "Send Instruction and Data"}, {22, 165});
    SGt6271->setSelectionBehavior(QAbstractItemView::SelectRows);
    for (int t = 0; t < SendTables::SendTableCount; ++t)
        TableGrid::SetCell(SGt6271, t, 0, QString::number(t));
    SGSendIstr = TableGrid::Make(GroupBox2, 8,
                                 {QStringLiteral("\u2116"), "Send Instruction", "Value of Data"},
                                 {22, 245, 233});
    for (int k = 0; k < SendTables::InstructionsPerTable; ++k)
        TableGrid::SetCell(SGSendIstr, k, 0, QString::number(k));
    BsendTabExit = TableGrid::MakeCloseButton(this);
    ButtonExport = new QPushButton("Export...", this);

    // The instruction columns are as wide as the longest text any byte
    // decodes to, so a value is never cut; the send tables keep their own
    // width and the instructions take the rest, with a scroll bar when the
    // window is narrower than they need.
    const QFontMetrics fm(SGSendIstr->font());
    // Each column only ever grows here: it starts at the width given to Make() and takes the
    // widest of the 256 decoded texts plus 12 pixels of room.
    for (int b = 0; b < 256; ++b) {
        const SendTables::Instruction ins = SendTables::DecodeInstruction(quint8(b));
        SGSendIstr->setColumnWidth(
            1, qMax(SGSendIstr->columnWidth(1), fm.horizontalAdvance(ins.instruction) + 12));
        SGSendIstr->setColumnWidth(
            2, qMax(SGSendIstr->columnWidth(2), fm.horizontalAdvance(ins.value) + 12));
    }
    // Fixes the grid's width from its present columns, so it has to come after they have been
    // sized.
    TableGrid::FitWidthToColumns(SGt6271);
    auto *box = new QHBoxLayout(GroupBox2);
    box->addWidget(SGt6271);
    box->addWidget(SGSendIstr, 1);
    auto *top = new QHBoxLayout;
    top->addWidget(Label10);
    top->addSpacing(20);
    top->addWidget(Label17);
    top->addStretch();
    top->addWidget(ButtonExport);
    top->addWidget(BsendTabExit);
    auto *keys = new QHBoxLayout;
    keys->addWidget(Label28);
    keys->addSpacing(20);
    keys->addWidget(Label29);
    keys->addStretch();
    auto *layout = new QGridLayout(this);
    layout->addLayout(top, 0, 0);
    layout->addLayout(keys, 1, 0);
    layout->addWidget(SGt5691, 2, 0);
    layout->addWidget(GroupBox2, 3, 0);
    layout->setRowStretch(2, 3);
    layout->setRowStretch(3, 2);

    connect(SGt6271, &QTableWidget::cellClicked, this, [this] { SGt6271Click(); });
    // The grid counts its rows from 0 while the slot counts trunk-group rows from 1, hence row +
    // 1.
    connect(SGt5691, &QTableWidget::cellDoubleClicked, this,
            [this](int row, int) { SGt5691DblClick(row + 1); });
    connect(BsendTabExit, &QPushButton::clicked, this, &PSendTab::BsendTabExitClick);
    // The menu can live on the stack because exec() returns only after it has closed, and the
    // chosen action runs before that.
    connect(ButtonExport, &QPushButton::clicked, this, [this] {
        QMenu menu;
        menu.addAction("Trunk groups (T5691, T5781)",
                       [this] { emit exportRequested(SGt5691, "T5691-T5781"); });
        menu.addAction("Send tables (T6271)", [this] { emit exportRequested(SGt6271, "T6271"); });
        menu.addAction("Instructions of the selected send table",
                       [this] { emit exportRequested(SGSendIstr, "T6271-instructions"); });
        menu.exec(ButtonExport->mapToGlobal(QPoint(0, ButtonExport->height())));
    });
}

// Reads Class.dat afresh on each call, so names saved since the last table read show up. If the
// file is absent or unreadable, the whole names column stays as it was. A line that is present but
// empty shows "Free", while a group without a line is skipped: a file of 10 lines updates rows 0
// to 9 only.
void PSendTab::writeGroupRows()
{
    TrunkGroupNames names;
    const QString classDat = TrunkGroupNames::PathIn(workDir_);
    if (!QFileInfo::exists(classDat) || !names.load(classDat))
        return;
    // Rows the file has no line for keep their text.
    for (int g = 0; g < SendTables::Groups; ++g)
        if (names.hasLine(g))
            TableGrid::SetCell(SGt5691, g, 1, DecodeCp1251(names.nameOrFree(g)));
}

void PSendTab::TableT5691(const QByteArray &bytes)
{
    writeGroupRows();
    for (int g = 0; g < SendTables::Groups; ++g)
        TableGrid::SetCell(SGt5691, g, 2, QString::number(SendTables::Stn(bytes, g)));
    show();
    raise();
}

void PSendTab::TableT5781(const QByteArray &bytes)
{
    writeGroupRows();
    for (int g = 0; g < SendTables::Groups; ++g) {
        // Position 0 fills columns 3 and 4, position 1 fills columns 5 and 6.
        for (int pos = 0; pos < 2; ++pos) {
            const SendTables::AdditionalDigit d = SendTables::Additional(bytes, g, pos);
            TableGrid::SetCell(SGt5691, g, 3 + 2 * pos, d.indicator);
            TableGrid::SetCell(SGt5691, g, 4 + 2 * pos, d.digit);
        }
    }
    show();
    raise();
}

void PSendTab::TableT6271(const QByteArray &bytes)
{
    for (int t = 0; t < SendTables::SendTableCount; ++t)
        TableGrid::SetCell(SGt6271, t, 1, SendTables::SendTableText(bytes, t));
    // The row texts must be written first, since this call decodes the selected row from its cell.
    SGt6271Click();
    show();
    raise();
}

void PSendTab::SGt6271Click()
{
    // currentRow() is -1 while nothing is selected, and row 0 is used then.
    const int row = SGt6271->currentRow() >= 0 ? SGt6271->currentRow() : 0;
    std::array<SendTables::Instruction, SendTables::InstructionsPerTable> ins;
    // Text that does not decode leaves the instruction grid as it was; its cells are written only
    // after the whole row has been accepted.
    if (!SendTables::DecodeSendTableText(TableGrid::Cell(SGt6271, row, 1), ins))
        return;
    for (int k = 0; k < SendTables::InstructionsPerTable; ++k) {
        TableGrid::SetCell(SGSendIstr, k, 1, ins[size_t(k)].instruction);
        TableGrid::SetCell(SGSendIstr, k, 2, ins[size_t(k)].value);
    }
}

// Takes the row counted from 1, so row 1 is trunk group 0. It returns without touching the
// selection unless the group's STN cell holds the number of an existing send table.
void PSendTab::SGt5691DblClick(int row)
{
    if (row < 1 || row > SendTables::Groups)
        return;
    bool ok = false;
    const int stn = TableGrid::Cell(SGt5691, row - 1, 2).trimmed().toInt(&ok);
    // T5691 not read yet, or a number that names no send table.
    if (!ok || stn < 0 || stn >= SendTables::SendTableCount)
        return;
    // Moving the selection from code does not emit cellClicked, so the decoding is called by hand.
    // The current cell has to be set before that, because SGt6271Click() finds its row through
    // currentRow().
    SGt6271->selectRow(stn);
    SGt6271->setCurrentCell(stn, 1);
    SGt6271Click();
}
