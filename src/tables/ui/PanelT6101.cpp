/*
 * Shows one class of service of T6101 as ticks in a check list. TableT6101() stores the bytes,
 * rebuilds the rows from Class.dat and draws class 0; after that each step of the spin box redraws
 * the ticks from the stored bytes. Rows and flags share one index, so the list must keep the order
 * of T6101::ClassListItems(). The export reads the list as it stands, including ticks changed by
 * hand.
 */
#include "tables/ui/PanelT6101.h"

#include "tables/core/TrunkGroupTables.h"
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

PanelT6101::PanelT6101(const QString &workDir, QWidget *parent) : QWidget(parent), workDir_(workDir)
{
    setObjectName("PanelT6101");
    setAutoFillBackground(true);
    CheckListBoxClass = new QListWidget(this);
    Label9 = new QLabel("Class", this);
    SpinEditClass = new QSpinBox(this);
    SpinEditClass->setRange(0, T6101::Classes - 1);
    if (auto *edit = SpinEditClass->findChild<QLineEdit *>())
        edit->setReadOnly(true); // steps only, no typing
    BT6101Exit = TableGrid::MakeCloseButton(this);
    ButtonExport = new QPushButton("Export...", this);
    auto *top = new QHBoxLayout;
    top->addWidget(Label9);
    top->addWidget(SpinEditClass);
    top->addStretch();
    top->addWidget(ButtonExport);
    top->addWidget(BT6101Exit);
    auto *layout = new QGridLayout(this);
    layout->addLayout(top, 0, 0);
    layout->addWidget(CheckListBoxClass, 1, 0);
    connect(SpinEditClass, &QSpinBox::valueChanged, this, &PanelT6101::SpinEditClassChange);
    connect(BT6101Exit, &QPushButton::clicked, this, &PanelT6101::BT6101ExitClick);
    connect(ButtonExport, &QPushButton::clicked, this, [this] {
        emit exportRequested(toCsv(), QStringLiteral("T6101-class%1").arg(SpinEditClass->value()));
    });
}

void PanelT6101::setItems(const QList<QString> &items)
{
    // The rows stay (with their ticks); only the texts change.
    while (CheckListBoxClass->count() < items.size()) {
        auto *item = new QListWidgetItem(CheckListBoxClass);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    for (int i = 0; i < items.size(); ++i)
        CheckListBoxClass->item(i)->setText(items[i]);
}

void PanelT6101::ButtonClassClick()
{
    TrunkGroupNames names;
    const QString classDat = TrunkGroupNames::PathIn(workDir_);
    if (QFileInfo::exists(classDat))
        names.load(classDat);
    // Clearing also drops the ticks, so setItems() starts from unticked rows and the caller has to
    // draw the class again, as TableT6101() does. Without a readable Class.dat every group is
    // listed as "Free".
    CheckListBoxClass->clear();
    setItems(T6101::ClassListItems(names));
}

void PanelT6101::namesSaved(const TrunkGroupNames &names)
{
    setItems(T6101::ClassListItems(names));
}

// A row outside the list counts as not ticked.
bool PanelT6101::ticked(int row) const
{
    const QListWidgetItem *item = CheckListBoxClass->item(row);
    return item && item->checkState() == Qt::Checked;
}

void PanelT6101::TableT6101(const QByteArray &bytes)
{
    bytes_ = bytes;
    ButtonClassClick();
    show();
    raise();
    {
        // The signal is blocked and the redraw called by hand, because setValue(0) emits nothing
        // when the box already stands at 0. This way class 0 is drawn exactly once in either case.
        const QSignalBlocker block(SpinEditClass);
        SpinEditClass->setValue(0);
    }
    SpinEditClassChange(0);
}

void PanelT6101::SpinEditClassChange(int c)
{
    const auto flags = T6101::ClassFlags(bytes_, c);
    // The test on count() covers a list that has not been filled yet.
    for (int i = 0; i < CheckListBoxClass->count() && i < T6101::Flags; ++i)
        CheckListBoxClass->item(i)->setCheckState(flags[size_t(i)] ? Qt::Checked : Qt::Unchecked);
}

QString PanelT6101::toCsv() const
{
    QString out = "Class " + QString::number(SpinEditClass->value()) + ",Ticked\r\n";
    for (int i = 0; i < CheckListBoxClass->count(); ++i) {
        QString t = CheckListBoxClass->item(i)->text();
        // A field with a comma or a quote is wrapped in quotes and its own quotes are doubled:
        // Group 5 -> A"B becomes "Group 5 -> A""B".
        if (t.contains(',') || t.contains('"'))
            t = '"' + t.replace('"', "\"\"") + '"';
        out += t + "," + (ticked(i) ? "Yes" : "No") + "\r\n";
    }
    return out;
}
