#include "tables/ui/TablesPage.h"
#include "common/core/SaveFile.h"

#include "common/core/Dialogs.h"
#include "tables/core/TableCatalogue.h"
#include "tables/core/TableReader.h"
#include "tables/ui/PSendTab.h"
#include "tables/ui/PanelT5731.h"
#include "tables/ui/PanelT6101.h"
#include "tables/ui/PanelT6251.h"
#include "tables/ui/TableGrid.h"
#include "viewers/core/PrintCommand.h"

#include <QCursor>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSaveFile>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

TablesPage::TablesPage(TableReader &reader, Dialogs &dialogs, QWidget *parent)
    : QWidget(parent), reader_(reader), dialogs_(dialogs)
{
    GBTab = new QGroupBox(this);
    Label3 = new QLabel(reader_.label3(), GBTab);
    LBtables = new QListWidget(GBTab);
    for (const TableInfo &t : TableCatalogue::Tables)
        LBtables->addItem(QString::fromLatin1(t.itemText));
    LBtables->setWordWrap(true);
    ButtonTabStart = new QPushButton("From PBX", GBTab);
    ButtonTabStop = new QPushButton("Stop", GBTab);
    ButtonRfromF = new QPushButton("From File", GBTab);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(ButtonTabStart);
    buttons->addWidget(ButtonTabStop);
    buttons->addWidget(ButtonRfromF);
    auto *box = new QVBoxLayout(GBTab);
    box->addWidget(Label3);
    box->addWidget(LBtables, 1);
    box->addLayout(buttons);
    GBTab->setFixedWidth(300);

    const QString work = reader_.workDir();
    auto *views = new QWidget(this);
    panelT6251 = new PanelT6251(work, views);
    panelT5731 = new PanelT5731(work, views);
    panelT6101 = new PanelT6101(work, views);
    pSendTab = new PSendTab(work, views);
    // The views share one place; the one shown last is in front.
    auto *place = new QGridLayout(views);
    place->setContentsMargins(0, 0, 0, 0);
    for (QWidget *w : {static_cast<QWidget *>(panelT6251), static_cast<QWidget *>(panelT5731),
                       static_cast<QWidget *>(panelT6101), static_cast<QWidget *>(pSendTab)}) {
        place->addWidget(w, 0, 0);
        w->hide();
    }

    auto *layout = new QHBoxLayout(this);
    layout->addWidget(GBTab);
    layout->addWidget(views, 1);

    connect(ButtonTabStart, &QPushButton::clicked, this, &TablesPage::ButtonTabStartClick);
    connect(ButtonTabStop, &QPushButton::clicked, this, &TablesPage::ButtonTabStopClick);
    connect(ButtonRfromF, &QPushButton::clicked, this, &TablesPage::ButtonRfromFClick);
    connect(LBtables, &QListWidget::itemDoubleClicked, this, &TablesPage::LBtablesDblClick);
    connect(&reader_, &TableReader::label3Changed, Label3, &QLabel::setText);
    connect(&reader_, &TableReader::tableLoaded, this, &TablesPage::tableLoaded);
    OutputMenu = new QMenu(this);
    OutputMenu->addAction("Export as CSV...", this,
                          [this] { exportCsv(output_.csv, output_.name); });
    OutputMenu->addAction("Print", this, [this] {
        if (printers_)
            PrintLinesCommand(*printers_, dialogs_, output_.lines, TableHeaderText(output_.name));
    });
    OutputMenu->addAction("Save as PDF...", this, [this] {
        if (printers_)
            SaveLinesAsPdfCommand(*printers_, dialogs_, output_.lines,
                                  TableHeaderText(output_.name));
    });
    auto gridOutput = [this](QTableWidget *grid, const QString &name) {
        outputRequested(TableGrid::ToCsv(grid), TableGrid::ToLines(grid), name);
    };
    connect(panelT6251, &PanelT6251::exportRequested, this, gridOutput);
    connect(panelT5731, &PanelT5731::exportRequested, this, gridOutput);
    connect(pSendTab, &PSendTab::exportRequested, this, gridOutput);
    connect(panelT6101, &PanelT6101::exportRequested, this,
            [this](const QString &csv, const QString &name) {
                QStringList lines{
                    QStringLiteral("Class %1").arg(panelT6101->SpinEditClass->value())};
                for (int i = 0; i < panelT6101->CheckListBoxClass->count(); ++i)
                    lines << QStringLiteral("[%1] %2")
                                 .arg(panelT6101->ticked(i) ? 'x' : ' ')
                                 .arg(panelT6101->CheckListBoxClass->item(i)->text());
                outputRequested(csv, lines, name);
            });
}

// popup() returns before anything is chosen, so the texts have to outlive this call; that is why
// they are stored in a member. The next request replaces them.
void TablesPage::outputRequested(const QString &csv, const QStringList &lines, const QString &name)
{
    output_ = {csv, lines, name};
    OutputMenu->popup(QCursor::pos());
}

int TablesPage::selectedTable() const
{
    // A list can have a current item that is not selected, for instance after a Ctrl-click takes
    // the selection away. Such an item counts as no choice and gives -1.
    const QListWidgetItem *item = LBtables->currentItem();
    return item && item->isSelected() ? LBtables->row(item) : -1;
}

void TablesPage::ButtonTabStartClick()
{
    // Called even when nothing is selected; the reader then receives -1.
    reader_.ButtonTabStartClick(selectedTable());
}

void TablesPage::ButtonTabStopClick()
{
    reader_.ButtonTabStopClick();
}

void TablesPage::ButtonRfromFClick()
{
    reader_.ButtonRfromFClick(selectedTable());
}

void TablesPage::trunkGroupNamesSaved(const TrunkGroupNames &names)
{
    panelT6101->namesSaved(names);
}

void TablesPage::tableLoaded(int index, const QByteArray &bytes)
{
    // Three of the tables share pSendTab, each with its own entry method, while the others have a
    // view to themselves. An index outside these six is ignored.
    switch (index) {
    case TableCatalogue::T6251:
        panelT6251->TableT6251(bytes);
        break;
    case TableCatalogue::T5731:
        panelT5731->TableT5731(bytes);
        break;
    case TableCatalogue::T6101:
        panelT6101->TableT6101(bytes);
        break;
    case TableCatalogue::T5691:
        pSendTab->TableT5691(bytes);
        break;
    case TableCatalogue::T6271:
        pSendTab->TableT6271(bytes);
        break;
    case TableCatalogue::T5781:
        pSendTab->TableT5781(bytes);
        break;
    }
}

void TablesPage::exportCsv(const QString &csv, const QString &name)
{
    const QString path =
        dialogs_.saveFile("Export " + name, QStringLiteral("CSV files (*.csv);;All files (*)"),
                          QStringLiteral("csv"));
    if (path.isEmpty())
        return;
    QSaveFile file(path);
    // The byte-order mark tells a spreadsheet the text is UTF-8 (the names
    // are Cyrillic).
    const QByteArray bytes = "\xEF\xBB\xBF" + csv.toUtf8();
    if (const QString why = SaveFileBytes(file, bytes); !why.isEmpty())
        dialogs_.error(QStringLiteral("Cannot write %1: %2").arg(path, why));
}
