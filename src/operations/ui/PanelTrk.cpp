#include "operations/ui/PanelTrk.h"

#include "common/core/Cp1251.h"
#include "common/core/Dialogs.h"
#include "operations/core/OperationEngine.h"

#include <QButtonGroup>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

QString TrunkText(const QByteArray &bytes)
{
    return DecodeCp1251(bytes);
}

namespace
{

// The Base colour is changed along with the enabled state, so a locked input also looks locked.
void setGreyed(QWidget *w, bool enabled)
{
    w->setEnabled(enabled);
    QPalette p = w->palette();
    p.setColor(QPalette::Base,
               enabled ? QPalette().color(QPalette::Base) : QPalette().color(QPalette::Midlight));
    w->setPalette(p);
}

QListWidget *checkList(QWidget *parent)
{
    auto *l = new QListWidget(parent);
    l->setMinimumSize(120, 260);
    return l;
}

void addChecklistItem(QListWidget *list, const QString &text)
{
    // Naming the list in the constructor inserts the item at once, so the two calls below already
    // raise itemChanged. Callers set rebuilding_ around this for lists that have a handler.
    auto *it = new QListWidgetItem(text, list);
    it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
    // An item without a check state is drawn without a box, so the unchecked state has to be set
    // explicitly.
    it->setCheckState(Qt::Unchecked);
}

QString gridCell(const QTableWidget *g, int r, int c)
{
    // A cell that was never filled has no item, and it reads as empty text.
    const QTableWidgetItem *it = g->item(r, c);
    return it ? it->text() : QString();
}

void setGridCell(QTableWidget *g, int r, int c, const QString &text, bool editable)
{
    QTableWidgetItem *it = g->item(r, c);
    if (!it) {
        it = new QTableWidgetItem;
        // The flag is applied only when the cell is created; on a later call editable has no
        // effect.
        if (!editable)
            it->setFlags(it->flags() & ~Qt::ItemIsEditable);
        g->setItem(r, c, it);
    }
    // Raises itemChanged once the item is in the grid, so callers hold rebuilding_ to keep the
    // text from being written back to the table.
    it->setText(text);
}

} // namespace

PanelTrk::PanelTrk(OperationEngine &engine, Dialogs &dialogs, QWidget *parent)
    : QWidget(parent), engine_(engine), dialogs_(dialogs)
{
    setObjectName("PanelTrk");
    CheckListBoxDir = checkList(this);
    CheckListBoxDev = checkList(this);
    CheckListBoxCh = checkList(this);
    CheckListBoxCh->setMinimumWidth(180);

    RadioGroup2 = new QGroupBox("Operation", this);
    group_ = new QButtonGroup(this);
    auto *radios = new QVBoxLayout(RadioGroup2);
    for (int i = 0; i < 4; ++i) {
        operationButtons[i] = new QRadioButton(QString::fromLatin1(TrunkOperation::Caption(i)));
        // Ids 0 to 3 match TrunkOperation::Kind, so the checked id is the operation.
        group_->addButton(operationButtons[i], i);
        radios->addWidget(operationButtons[i]);
    }
    SpinEditTrkTask = new QSpinBox(this);
    SpinEditTrkTask->setRange(0, 7);
    if (auto *edit = SpinEditTrkTask->findChild<QLineEdit *>())
        edit->setReadOnly(true);
    ButtonTrkStart = new QPushButton("Start", this);
    ButtonTrkStop = new QPushButton("Stop", this);
    Label27 = new QLabel(this);
    Label27->setStyleSheet("color: red; font-weight: bold;");

    auto *lists = new QHBoxLayout;
    auto column = [&](const QString &title, QListWidget *l) {
        auto *v = new QVBoxLayout;
        v->addWidget(new QLabel(title, this));
        v->addWidget(l, 1);
        lists->addLayout(v);
    };
    column("Direction", CheckListBoxDir);
    column("Device", CheckListBoxDev);
    column("Channel", CheckListBoxCh);

    auto *task = new QHBoxLayout;
    task->addWidget(new QLabel("Task \u2116", this));
    task->addWidget(SpinEditTrkTask);
    auto *controls = new QVBoxLayout;
    controls->addWidget(RadioGroup2);
    controls->addLayout(task);
    controls->addWidget(ButtonTrkStart);
    controls->addWidget(ButtonTrkStop);
    controls->addWidget(Label27);
    controls->addStretch(1);

    auto *top = new QHBoxLayout(this);
    top->addLayout(lists, 1);
    top->addLayout(controls);

    connect(group_, &QButtonGroup::idClicked, this, [this](int) { RadioGroup2Click(); });
    // itemChanged also fires for changes made in code. Without the flag, refilling this list would
    // run the rebuild for every item added.
    connect(CheckListBoxDir, &QListWidget::itemChanged, this, [this] {
        if (!rebuilding_)
            CheckListBoxDirClickCheck();
    });
    connect(CheckListBoxDev, &QListWidget::itemChanged, this, [this] {
        if (!rebuilding_)
            CheckListBoxDevClickCheck();
    });
    connect(ButtonTrkStart, &QPushButton::clicked, this, &PanelTrk::ButtonTrkStartClick);
    connect(ButtonTrkStop, &QPushButton::clicked, this, &PanelTrk::ButtonTrkStopClick);
    connect(&engine_, &OperationEngine::labelsCleared, Label27, &QLabel::clear);
    // Only monitoring uses a task number, and no operation is chosen yet.
    setGreyed(SpinEditTrkTask, false);
}

int PanelTrk::operationIndex() const
{
    return group_->checkedId();
}

void PanelTrk::setOperationIndex(int index)
{
    if (index >= 0 && index < 4)
        operationButtons[index]->setChecked(true);
    // Selecting a button in code does not raise idClicked, so the task field is updated by hand.
    // An index out of range keeps the current selection.
    RadioGroup2Click();
}

void PanelTrk::attachGrid(QTableWidget *grid)
{
    grid_ = grid;
    connect(grid_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *it) {
        const int r = it->row(), c = it->column();
        // Row 0 and column 0 hold titles and row numbers, so only cells in rows 1 to 150 and
        // columns 1 to 4 reach the table.
        if (rebuilding_ || r < 1 || r > TrunkTableRows || c < 1 || c > 4)
            return;
        TrunkRow row = table_.row(r);
        // The order must match the grid columns: an edit in column 3 changes fields[2], the
        // Channel. The edit goes to the table at once, but to the file only on saving.
        QByteArray *fields[] = {&row.Direction, &row.Device, &row.Channel, &row.Trunk};
        *fields[c - 1] = EncodeCp1251(it->text());
        table_.setRow(r, row);
    });
}

void PanelTrk::loadTrunkDat()
{
    // A missing file shows no message and leaves the table unchanged.
    const TrunkDatLoad l = table_.load(QDir(workFolder_).filePath(TrunkDatName));
    if (!l.error.isEmpty())
        dialogs_.error(l.error);
    // A damaged file is reported once, not at every arrival on the page.
    if (!l.warning.isEmpty() && l.warning != lastWarning_)
        dialogs_.warning(l.warning);
    // Stored even when empty, so a good load in between makes the same damage be reported again.
    lastWarning_ = l.warning;
}

// Needs an attached grid, and rebuilding_ set by the caller.
void PanelTrk::fillGridRow(int r)
{
    const TrunkRow row = table_.row(r);
    const QByteArray *fields[] = {&row.Direction, &row.Device, &row.Channel, &row.Trunk};
    for (int c = 1; c <= 4; ++c)
        setGridCell(grid_, r, c, TrunkText(*fields[c - 1]), true);
}

void PanelTrk::ButtonTrkSetClick()
{
    if (!grid_)
        return;
    rebuilding_ = true;
    static const char *const titles[] = {"  Direction", "  Device", "  Channel", "  Trunk"};
    setGridCell(grid_, 0, 0, QString(), false);
    for (int c = 1; c <= 4; ++c)
        setGridCell(grid_, 0, c, QString::fromLatin1(titles[c - 1]), false);
    for (int r = 1; r <= TrunkTableRows; ++r)
        setGridCell(grid_, r, 0, QStringLiteral("  %1").arg(r), false);
    // Reading the file here replaces unsaved edits in every row the file covers. It has to come
    // before the rows are filled, which show the table's contents.
    loadTrunkDat();
    for (int r = 1; r <= TrunkTableRows; ++r)
        fillGridRow(r);
    rebuilding_ = false;
}

TrunkRow PanelTrk::gridRow(int r) const
{
    // The texts are taken at full length. Cutting them here would hide an overlong field from
    // TrunkRowRefusal.
    return TrunkRow{EncodeCp1251(gridCell(grid_, r, 1)), EncodeCp1251(gridCell(grid_, r, 2)),
                    EncodeCp1251(gridCell(grid_, r, 3)), EncodeCp1251(gridCell(grid_, r, 4))};
}

QString PanelTrk::TrunkGridRefusal() const
{
    if (!grid_)
        return {};
    // Reports the first row that cannot be saved; later ones show up once that row is corrected.
    for (int r = 1; r <= TrunkTableRows; ++r)
        if (QString why = TrunkRowRefusal(r, gridRow(r)); !why.isEmpty())
            return why;
    return {};
}

// Does not check the rows itself. TrunkGridRefusal has to be asked first, since saving cuts
// overlong fields without a message. Without a grid the table is written as it stands, and an
// empty result means success.
QString PanelTrk::ButtonTrkSetOkClick()
{
    if (grid_) {
        for (int r = 1; r <= TrunkTableRows; ++r)
            table_.setRow(r, gridRow(r));
    }
    return SaveTrunkDat(QDir(workFolder_).filePath(TrunkDatName), table_.rows());
}

void PanelTrk::pageEntered()
{
    if (Label27->text().isEmpty())
        ButtonTrkClick();
}

void PanelTrk::ButtonTrkClick()
{
    // The file is read on each call, so the direction list follows what was last saved.
    loadTrunkDat();
    if (grid_) {
        rebuilding_ = true;
        for (int r = 1; r <= TrunkTableRows; ++r)
            fillGridRow(r);
        rebuilding_ = false;
    }
    rebuilding_ = true;
    CheckListBoxDir->clear();
    for (const QByteArray &d : table_.directions())
        addChecklistItem(CheckListBoxDir, TrunkText(d));
    CheckListBoxDev->clear();
    CheckListBoxCh->clear();
    // Must be emptied together with the channel list, or positions in the two would no longer
    // match.
    channels_.clear();
    rebuilding_ = false;
    if (operationIndex() < 0)
        setGreyed(SpinEditTrkTask, false);
}

QList<QByteArray> PanelTrk::checkedTexts(const QListWidget *list)
{
    QList<QByteArray> out;
    // The list holds only displayed text, so it is encoded back into the bytes that the table
    // compares with.
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            out << EncodeCp1251(list->item(i)->text());
    return out;
}

// Any change of a direction rebuilds both dependent lists from nothing, so earlier ticks on
// devices and channels are lost.
void PanelTrk::CheckListBoxDirClickCheck()
{
    const QList<QByteArray> dirs = checkedTexts(CheckListBoxDir);
    rebuilding_ = true;
    CheckListBoxDev->clear();
    CheckListBoxCh->clear();
    for (const QByteArray &d : table_.devices(dirs))
        addChecklistItem(CheckListBoxDev, TrunkText(d));
    // The list below is filled from channels_ in the same order, which makes a list position valid
    // as an index into it.
    channels_ = table_.channels(dirs);
    for (const TrunkChannelItem &c : channels_)
        addChecklistItem(CheckListBoxCh, TrunkText(c.text));
    rebuilding_ = false;
}

void PanelTrk::CheckListBoxDevClickCheck()
{
    // A device checks exactly its own rows' channels.
    const QList<QByteArray> devices = checkedTexts(CheckListBoxDev);
    // Channels ticked by hand are reset as well when their device is not checked. The channel list
    // has no change handler, so rebuilding_ is not needed here.
    for (int i = 0; i < CheckListBoxCh->count() && i < channels_.size(); ++i)
        CheckListBoxCh->item(i)->setCheckState(
            devices.contains(channels_[i].device) ? Qt::Checked : Qt::Unchecked);
}

void PanelTrk::RadioGroup2Click()
{
    setGreyed(SpinEditTrkTask, operationIndex() == TrunkOperation::Monitor);
}

void PanelTrk::ButtonTrkStartClick()
{
    const int op = operationIndex();
    // An empty channel list, no chosen operation or a running job ends the click without a
    // message.
    if (engine_.jobRunning() || CheckListBoxCh->count() == 0 || op < 0)
        return;
    QList<TrunkChannelItem> checked;
    for (int i = 0; i < CheckListBoxCh->count() && i < channels_.size(); ++i)
        if (CheckListBoxCh->item(i)->checkState() == Qt::Checked)
            checked << channels_[i];
    const TrunkJob job = BuildTrunkJob(op, checked, SpinEditTrkTask->value());
    // One channel without a usable number refuses the whole start, before the engine is given
    // anything.
    if (!job.ok()) {
        dialogs_.error(job.error);
        return;
    }
    // If the engine does not take the list, the label stays as it was and the page is not
    // switched.
    if (!engine_.startCommandList(2, job.items))
        return;
    Label27->setText(TrunkStartedText(op));
    emit terminalPageRequested();
}

void PanelTrk::ButtonTrkStopClick()
{
    // The operation selected now decides how to stop. For anything but monitoring the engine is
    // asked to end its job.
    if (operationIndex() != TrunkOperation::Monitor) {
        engine_.requestStop();
        return;
    }
    // Monitoring is ended by a command of its own, which is a new job and can only start when no
    // other is running. The task field must still show the task to end.
    if (engine_.jobRunning())
        return;
    engine_.startCommandList(2, {TrunkMonitorStopItem(SpinEditTrkTask->value())});
}
