/*
 * Shows T5731 as one grid row per trunk group. Each call of TableT5731() reads Class.dat again,
 * writes the group numbers and names, raises the panel and then writes the decoded columns.
 * Closing only hides the panel, so the grid's texts survive until the next read.
 */
#include "tables/ui/PanelT5731.h"

#include "common/core/Cp1251.h"
#include "tables/core/TrunkGroupTables.h"
#include "tables/ui/TableGrid.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

PanelT5731::PanelT5731(const QString &workDir, QWidget *parent) : QWidget(parent), workDir_(workDir)
{
    setObjectName("PanelT5731");
    setAutoFillBackground(true);
    Label15 = new QLabel("T/P Call - Tansit or Priority Call                   ST - Send Table "
                         "Number",
                         this);
    Label16 = new QLabel("ARNC - Alternate Routing After Network Congestion", this);
    // The columns are filled by number in TableT5731(): 0 and 1 for the group and its name, 2 to 5
    // for the fields of T5731::Row in order.
    StringGridT5731 = TableGrid::Make(this, 64,
                                      {QStringLiteral("\u2116"), "Trunk Group Name",
                                       "Alternate Truk Group", "Seize mode", "ST", "ARNC"},
                                      {20, 160, 134, 63, 45, 41});
    ButtonT5731Exit = TableGrid::MakeCloseButton(this);
    ButtonExport = new QPushButton("Export...", this);
    auto *top = new QHBoxLayout;
    top->addWidget(Label15);
    top->addStretch();
    top->addWidget(ButtonExport);
    top->addWidget(ButtonT5731Exit);
    auto *layout = new QGridLayout(this);
    layout->addLayout(top, 0, 0);
    layout->addWidget(Label16, 1, 0);
    layout->addWidget(StringGridT5731, 2, 0);
    connect(ButtonT5731Exit, &QPushButton::clicked, this, &PanelT5731::ButtonT5731ExitClick);
    connect(ButtonExport, &QPushButton::clicked, this,
            [this] { emit exportRequested(StringGridT5731, "T5731"); });
}

void PanelT5731::TableT5731(const QByteArray &bytes)
{
    bytes_ = bytes;
    TrunkGroupNames names;
    const QString classDat = TrunkGroupNames::PathIn(workDir_);
    // One result steers both uses of the names: without it the names column is left alone and
    // Decode() gets a null pointer, so an alternate group shows as "(5) " with no name after it.
    const bool read = QFileInfo::exists(classDat) && names.load(classDat);
    for (int g = 0; g < T5731::Groups; ++g) {
        TableGrid::SetCell(StringGridT5731, g, 0, QString::number(g));
        // Without Class.dat the names column keeps what it showed.
        if (read)
            TableGrid::SetCell(StringGridT5731, g, 1, DecodeCp1251(names.nameOrFree(g)));
    }
    show();
    raise();
    for (int g = 0; g < T5731::Groups; ++g) {
        // All four cells are written even when a field is empty. A group that now has no alternate
        // thus loses the seize mode, send table and routing texts of an earlier read.
        const T5731::Row r = T5731::Decode(bytes_, g, read ? &names : nullptr);
        TableGrid::SetCell(StringGridT5731, g, 2, r.alternate);
        TableGrid::SetCell(StringGridT5731, g, 3, r.seizeMode);
        TableGrid::SetCell(StringGridT5731, g, 4, r.sendTable);
        TableGrid::SetCell(StringGridT5731, g, 5, r.arnc);
    }
}
