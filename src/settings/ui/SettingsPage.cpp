/*
 * Builds the settings page and keeps its controls, the settings files and the running console in
 * step. Control changes emit edited, and values() then gives a snapshot of what the page shows;
 * setValues goes the other way. The panels stay hidden until PasswordCheck accepts the settings
 * password, and PageLeft hides them again. Save checks its input first, then writes the files in a
 * fixed order and restarts the services last; Cancel puts back the stored values. The port, the
 * shared settings words, the dialogs and the trunk table are reached through hooks_, whose members
 * are tested before use because they may be unset.
 */
#include "settings/ui/SettingsPage.h"

#include "common/core/Cp1251.h"
#include "common/core/Dialogs.h"
#include "common/ui/AskValue.h"
#include "settings/core/SettingsPageRules.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace
{

// A character that code page 1251 lacks comes out as "?", which is why saveRefusal examines the
// passwords as typed, before they are converted.
QByteArray enc(const QString &s)
{
    return EncodeCp1251(s);
}
QString dec(const QByteArray &b)
{
    return DecodeCp1251(b);
}

// A cell that was never filled has no item and reads as empty text, so callers need not create
// items first.
QString cell(const QTableWidget *g, int r, int c)
{
    const QTableWidgetItem *it = g->item(r, c);
    return it ? it->text() : QString();
}

// Creates the item on first use. Passing editable as false clears the flag for good: a later call
// with the default does not make the cell editable again.
void setCell(QTableWidget *g, int r, int c, const QString &text, bool editable = true)
{
    QTableWidgetItem *it = g->item(r, c);
    if (!it) {
        it = new QTableWidgetItem;
        g->setItem(r, c, it);
    }
    if (!editable)
        it->setFlags(it->flags() & ~Qt::ItemIsEditable);
    it->setText(text);
}

// Both headers are hidden, so row 0 and column 0 serve as titles and callers ask for one row more
// than they have records. With every edit trigger on, a single click already opens an editor,
// which is what CrCellEditor has to cope with.
QTableWidget *grid(int rows, int columns, std::initializer_list<int> widths, QWidget *parent)
{
    auto *g = new QTableWidget(rows, columns, parent);
    g->horizontalHeader()->hide();
    g->verticalHeader()->hide();
    int c = 0;
    for (int w : widths)
        g->setColumnWidth(c++, w);
    g->verticalHeader()->setDefaultSectionSize(20);
    g->setEditTriggers(QAbstractItemView::AllEditTriggers);
    return g;
}

// Widens each column to its heading (row 0) and, where a capacity is
// given, to that many average characters, so the longest text a field can
// hold is read whole.
void fitColumns(QTableWidget *g, std::initializer_list<int> capacities = {})
{
    // The list is matched to columns from the left. A capacity of 20 gives room for twenty "n"
    // plus 12 pixels; 0 skips that column. Widths only grow, never shrink.
    const QFontMetrics fm(g->font());
    int c = 0;
    for (int capacity : capacities) {
        if (capacity > 0)
            g->setColumnWidth(
                c, qMax(g->columnWidth(c), fm.horizontalAdvance(QString(capacity, 'n')) + 12));
        ++c;
    }
    // Titles are recognised by being read-only, so this also fits the row titles in column 0.
    // Cells must be filled before the call to count.
    for (c = 0; c < g->columnCount(); ++c)
        for (int r = 0; r < g->rowCount(); ++r)
            if (g->item(r, c) && !(g->item(r, c)->flags() & Qt::ItemIsEditable))
                g->setColumnWidth(
                    c, qMax(g->columnWidth(c), fm.horizontalAdvance(g->item(r, c)->text()) + 12));
}

// The width that shows every column of g, its frame and a vertical scroll bar.
int widthOfColumns(const QTableWidget *g)
{
    int width = 2 * g->frameWidth() + g->verticalScrollBar()->sizeHint().width();
    for (int c = 0; c < g->columnCount(); ++c)
        width += g->columnWidth(c);
    return width;
}

QLineEdit *passwordEdit(QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setEchoMode(QLineEdit::Password);
    return e;
}

static_assert(SettingsPasswordMaxLength == AskValueDialog::MaxLength,
              "the settings password must fit the dialog it is typed into");

// Trunk groups are numbered from 0 but sit below a heading, so group g is in grid row g + 1, up to
// group 63 in row 64.
constexpr int GroupCount = 64;
// Must stay equal to MetaKeyCount, since Save passes this many rows to SaveMetaKeyIni, which
// writes 42 records.
constexpr int MetaRows = 42;

// The "CR" cell's editor: a double click toggles "^M" in the editor itself,
// so the editor's text (written back when it closes) is the toggled one.
// An editor opened by the first click of the double click would otherwise
// write its old text over the toggle.
class CrCellEditor : public QLineEdit
{
public:
    using QLineEdit::QLineEdit;

protected:
    // The base handler is not called, as it would select a word instead of leaving the whole
    // toggled text selected.
    void mouseDoubleClickEvent(QMouseEvent *) override
    {
        setText(text() == "^M" ? QString() : QStringLiteral("^M"));
        selectAll();
    }
};

// Gives the "CR" column its own editor; reading the cell into it and writing it back stay with the
// base delegate.
class CrCellDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &,
                          const QModelIndex &) const override
    {
        auto *editor = new CrCellEditor(parent);
        editor->setFrame(false);
        return editor;
    }
};

} // namespace

SettingsPage::SettingsPage(QWidget *parent) : QWidget(parent)
{
    setObjectName("SettingsPage");

    // The meta keys and the line settings.
    PanelSetMeta = new QWidget(this);
    PanelSetMeta->setObjectName("PanelSetMeta");
    // Row 0 holds the headings, so meta key r is in grid row r, and record r - 1 of MetaKey.ini
    // belongs to it.
    StringGrid1 = grid(MetaRows + 1, 4, {70, 70, 216, 27}, PanelSetMeta);
    for (int c = 1; c <= 3; ++c)
        setCell(StringGrid1, 0, c, QStringList{"", "Name", "Command", "CR"}[c], false);
    for (int r = 1; r <= MetaRows; ++r)
        setCell(StringGrid1, r, 0, QStringLiteral("Meta Key %1").arg(r), false);
    setCell(StringGrid1, 0, 0, QString(), false);
    fitColumns(StringGrid1);
    // Comes after fitColumns because the width is the sum of the fitted columns. showOverGrid
    // later takes this width for the panels it lays over the grid.
    StringGrid1->setFixedWidth(widthOfColumns(StringGrid1));

    CheckBox1 = new QCheckBox("Send CR", PanelSetMeta);
    CheckBox1->setChecked(true);
    CheckBox2 = new QCheckBox("Send LF", PanelSetMeta);
    ComboBox2 = new QComboBox(PanelSetMeta);
    // Device paths are long; the list shows them whole when it opens.
    ComboBox2->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    ComboBox2->setMinimumContentsLength(8);
    ComboBox1 = new QComboBox(PanelSetMeta);
    // Items are added in the order of SpeedList, so the current index can be stored directly as
    // the speed word; index 3, for example, is 9600.
    for (int s : SpeedList)
        ComboBox1->addItem(QString::number(s));
    ComboBox1->setCurrentIndex(0);
    Edit2 = new QLineEdit("20", PanelSetMeta);
    GboxAA = new QGroupBox("Auto Authorization", PanelSetMeta);
    ChBautho = new QCheckBox("Enable", GboxAA);
    Epass = passwordEdit(GboxAA);
    auto *aa = new QFormLayout(GboxAA);
    aa->setRowWrapPolicy(QFormLayout::WrapAllRows);
    aa->addRow(ChBautho);
    aa->addRow("Password", Epass);
    EsetPass = passwordEdit(PanelSetMeta);
    BrAccess = new QPushButton("Remote Access", PanelSetMeta);
    Button3 = new QPushButton("Save", PanelSetMeta);
    Button4 = new QPushButton("Cancel", PanelSetMeta);

    auto *controls = new QFormLayout;
    // Captions above their fields keep the column narrow, leaving the room
    // to the trunk grid.
    controls->setRowWrapPolicy(QFormLayout::WrapAllRows);
    controls->addRow(CheckBox1);
    controls->addRow(CheckBox2);
    controls->addRow("COM Port", ComboBox2);
    controls->addRow("Speed", ComboBox1);
    controls->addRow("Idle TimeOut (sec)", Edit2);
    controls->addRow(GboxAA);
    controls->addRow("Settings Password", EsetPass);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(Button3);
    buttons->addWidget(Button4);
    auto *column = new QWidget(PanelSetMeta);
    column->setMaximumWidth(190);
    auto *right = new QVBoxLayout(column);
    right->setContentsMargins(0, 0, 0, 0);
    right->addLayout(controls);
    right->addWidget(BrAccess);
    right->addLayout(buttons);
    right->addStretch(1);
    auto *meta = new QHBoxLayout(PanelSetMeta);
    meta->setContentsMargins(2, 2, 2, 2);
    meta->addWidget(StringGrid1);
    meta->addWidget(column);

    // Remote access and NMS, over the meta-key grid when shown.
    PsetRA = new QWidget(PanelSetMeta);
    // This panel is in no layout. showOverGrid gives it its place each time it is opened.
    PsetRA->setObjectName("PsetRA");
    PsetRA->setAutoFillBackground(true);
    Bclose = new QToolButton(PsetRA);
    Bclose->setText(QStringLiteral("\u2715"));
    Bclose->setToolTip("Close");
    GBra = new QGroupBox("Remote Access", PsetRA);
    CBoxEnDi = new QCheckBox("Enable", GBra);
    EipAddRA = new QLineEdit(GBra);
    EportRA = new QLineEdit(GBra);
    auto *raPass = new QGroupBox("Password", GBra);
    EpassRA = passwordEdit(raPass);
    EpassRAviewer = passwordEdit(raPass);
    auto *rp = new QFormLayout(raPass);
    rp->addRow("Full Access", EpassRA);
    rp->addRow("Viewer", EpassRAviewer);
    auto *ra = new QFormLayout(GBra);
    ra->addRow(CBoxEnDi);
    ra->addRow("IP address", EipAddRA);
    ra->addRow("Port", EportRA);
    ra->addRow(raPass);
    GBtraps = new QGroupBox("NMS", PsetRA);
    CBoxTrap = new QCheckBox("Enable", GBtraps);
    EipTrap = new QLineEdit(GBtraps);
    EportTrap = new QLineEdit(GBtraps);
    auto *nms = new QFormLayout(GBtraps);
    nms->addRow(CBoxTrap);
    nms->addRow("Host", EipTrap);
    nms->addRow("Port", EportTrap);
    auto *ral = new QVBoxLayout(PsetRA);
    ral->addWidget(Bclose, 0, Qt::AlignRight);
    ral->addWidget(GBra);
    ral->addWidget(GBtraps);
    ral->addStretch(1);
    PsetRA->hide();

    // The trunk table and the trunk-group names.
    // The trunk grid's columns hold the longest text of their Trunk.dat
    // field; its row numbers and titles are written by the trunk panel.
    GBTrk = new QGroupBox("Trunks", this);
    StringGrid2 = grid(151, 5, {40, 110, 140, 80, 50}, GBTrk);
    fitColumns(StringGrid2, {4, 20, 30, 10, 0});
    // The trunk grid has no items yet, so fitColumns could not see its titles; their texts are
    // measured here instead.
    for (int c = 0; c < 5; ++c)
        StringGrid2->setColumnWidth(
            c, qMax(StringGrid2->columnWidth(c),
                    StringGrid2->fontMetrics().horizontalAdvance(
                        QStringList{"", "  Direction", "  Device", "  Channel", "  Trunk"}[c]) +
                        12));
    StringGrid2->setMinimumWidth(260);
    (new QVBoxLayout(GBTrk))->addWidget(StringGrid2);
    GBTrkGr = new QGroupBox("Trunk Grups", this);
    StringGrid3 = grid(GroupCount + 1, 2, {30, 189}, GBTrkGr);
    setCell(StringGrid3, 0, 0, QStringLiteral("  \u2116"), false);
    setCell(StringGrid3, 0, 1, QStringLiteral("    Trunk Group Name"), false);
    for (int g = 0; g < GroupCount; ++g) {
        setCell(StringGrid3, g + 1, 0, QStringLiteral("  %1").arg(g), false);
        setCell(StringGrid3, g + 1, 1, QString());
    }
    fitColumns(StringGrid3);
    StringGrid3->horizontalHeader()->setStretchLastSection(true);
    (new QVBoxLayout(GBTrkGr))->addWidget(StringGrid3);

    // The two tables share the room beside the meta keys, one above the
    // other, so the trunk grid shows all four columns on a 1280-pixel
    // screen; in a narrower window the grid scrolls sideways.
    auto *tables = new QVBoxLayout;
    tables->addWidget(GBTrk, 3);
    tables->addWidget(GBTrkGr, 2);
    auto *page = new QHBoxLayout(this);
    page->setContentsMargins(4, 4, 4, 4);
    page->addWidget(PanelSetMeta);
    page->addLayout(tables, 1);
    // The page starts locked: unlocked() goes by the hidden state of PanelSetMeta, and
    // PasswordCheck is what shows these three.
    PanelSetMeta->hide();
    GBTrk->hide();
    GBTrkGr->hide();

    // Only the operator's own choice in the lists reopens the port.
    connect(ComboBox2, &QComboBox::activated, this, &SettingsPage::ComboBox2Change);
    connect(ComboBox1, &QComboBox::activated, this, &SettingsPage::ComboBox2Change);
    connect(Button3, &QPushButton::clicked, this, &SettingsPage::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &SettingsPage::Button4Click);
    connect(BrAccess, &QPushButton::clicked, this, &SettingsPage::BrAccessClick);
    connect(Bclose, &QToolButton::clicked, this, &SettingsPage::BcloseClick);
    // The view does not take ownership of a delegate, so the grid is made its parent to have it
    // deleted with the grid.
    StringGrid1->setItemDelegateForColumn(3, new CrCellDelegate(StringGrid1));
    connect(StringGrid1, &QTableWidget::cellDoubleClicked, this,
            &SettingsPage::StringGrid1DblClick);
    // Cells filled by the program raise this signal too, so one setMetaRow call can announce the
    // same row several times. The connection is made after the titles are written, and the range
    // test leaves out later changes to the heading row and column 0.
    connect(StringGrid1, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *it) {
        if (it->row() >= 1 && it->row() <= MetaRows && it->column() >= 1)
            emit metaRowChanged(it->row());
    });
    // What the core reads follows the controls at once, as the operator
    // types: a switch turned off stops its service before any Save.
    for (QCheckBox *c : {CheckBox1, CheckBox2, ChBautho, CBoxEnDi, CBoxTrap})
        connect(c, &QCheckBox::toggled, this, &SettingsPage::edited);
    for (QLineEdit *e :
         {Edit2, Epass, EsetPass, EpassRA, EpassRAviewer, EipAddRA, EportRA, EipTrap, EportTrap})
        connect(e, &QLineEdit::textChanged, this, &SettingsPage::edited);
    for (QComboBox *c : {ComboBox1, ComboBox2})
        connect(c, &QComboBox::currentIndexChanged, this, &SettingsPage::edited);
}

// Starts from the shared words so that settings without a control here, such as the line limit,
// keep their values, then lays the controls over them. The words member itself stays as last
// saved: an unsaved edit shows only in serial, timeoutText and remote.
ConsoleSettings SettingsPage::values() const
{
    ConsoleSettings v;
    if (hooks_.words)
        v.words = *hooks_.words;
    v.serial = SerialSettingsFromWords(v.words);
    v.serial.speedIndex = ComboBox1->currentIndex();
    v.serial.portIndex = ComboBox2->currentIndex();
    v.serial.sendCr = CheckBox1->isChecked();
    v.serial.sendLf = CheckBox2->isChecked();
    v.serial.autoLogin = ChBautho->isChecked();
    v.timeoutText = Edit2->text();
    v.serial.timeoutSeconds = TimeoutWordFromText(enc(v.timeoutText)).value;
    v.remote = remoteFields();
    return v;
}

// Appends to the list without clearing it. Qt selects the first entry when an empty list is
// filled, which emits edited, so a stored choice has to be applied after the ports are in.
void SettingsPage::setPorts(const QStringList &ports)
{
    ComboBox2->addItems(ports);
}

// New ports go to the end and known ones are skipped, so existing entries keep their positions.
// The port is saved as a position in this list, so reordering it would change which port a saved
// index means.
void SettingsPage::addPorts(const QStringList &ports)
{
    for (const QString &p : ports)
        if (ComboBox2->findText(p) < 0)
            ComboBox2->addItem(p);
}

QString SettingsPage::chosenPort() const
{
    return ComboBox2->currentIndex() >= 0 ? ComboBox2->currentText() : QString();
}

// Setting the index does not emit activated, so it is emitted by hand to reopen the port as an
// operator's choice would. A name not in the list gives index -1, and ComboBox2Change then closes
// the port and reports that none is chosen.
void SettingsPage::choosePort(const QString &port)
{
    const int i = ComboBox2->findText(port);
    ComboBox2->setCurrentIndex(i);
    emit ComboBox2->activated(i);
}

// With lineSettingsRead false, only the port and the remote fields are taken over; the speed, the
// line ends, the time-out and the automatic login keep what the controls show. The words in values
// are not used here, as the page reads them through hooks_.
void SettingsPage::setValues(const ConsoleSettings &values, bool lineSettingsRead)
{
    // Each control's change hands the page's values on: work from a copy,
    // whoever owns the one given.
    const ConsoleSettings v = values;
    const SerialSettings &s = v.serial;
    {
        // Blocked so that the lists do not emit edited halfway through; the emit at the end of the
        // method reports them.
        const QSignalBlocker b1(ComboBox1), b2(ComboBox2);
        // An index outside the list: no port.
        ComboBox2->setCurrentIndex(
            s.portIndex >= 0 && s.portIndex < ComboBox2->count() ? s.portIndex : -1);
        // An index outside the list: the first speed.
        if (lineSettingsRead)
            ComboBox1->setCurrentIndex(
                s.speedIndex >= 0 && s.speedIndex < ComboBox1->count() ? s.speedIndex : 0);
    }
    if (lineSettingsRead) {
        CheckBox1->setChecked(s.sendCr);
        CheckBox2->setChecked(s.sendLf);
        Edit2->setText(v.timeoutText);
        ChBautho->setChecked(s.autoLogin);
    }
    setRemoteFields(v.remote);
    emit edited();
}

QString SettingsPage::filePath(const QString &name) const
{
    return QDir(hooks_.workDir).filePath(name);
}

// Tests the panel's own hidden flag rather than its visibility, which would also be false while
// the page as a whole is not on screen.
bool SettingsPage::unlocked() const
{
    return !PanelSetMeta->isHidden();
}

// Asks again after each wrong entry until it matches or the dialog is given up, which leaves the
// page locked. The entry is compared with the EsetPass control, so the stored password must have
// been put there first. On a match the panels are shown, and the trunk table and the group names
// are filled anew.
void SettingsPage::PasswordCheck()
{
    if (!hooks_.dialogs)
        return;
    for (;;) {
        QString entered;
        if (!hooks_.dialogs->askValue(
                "Password check", "Enter Pasword for access to program settings:", true, entered))
            return;
        if (entered == EsetPass->text())
            break;
    }
    GBTrk->show();
    GBTrkGr->show();
    PanelSetMeta->show();
    if (hooks_.fillTrunkGrid)
        hooks_.fillTrunkGrid();
    ButtonClassSetClick();
}

// Locks the page again. The controls are only hidden, so values typed but not saved stay in them
// and values() still returns them.
void SettingsPage::PageLeft()
{
    PanelSetMeta->hide();
    GBTrk->hide();
    GBTrkGr->hide();
    // The remote-access fields must not outlive the password either.
    PsetRA->hide();
    // Hiding the parent panel is not enough: a child left shown would reappear with it at the next
    // unlocking.
    for (const Group &g : groups_)
        g.panel->hide();
}

// Serves both lists. A new speed also reopens the port, and choosing one while no port is selected
// leads to the same message as having no port.
void SettingsPage::ComboBox2Change()
{
    if (ComboBox2->count() == 0 || ComboBox2->currentIndex() < 0) {
        if (hooks_.closePort)
            hooks_.closePort();
        if (hooks_.dialogs)
            hooks_.dialogs->error("No serial port is chosen: the port is closed. Choose a port "
                                  "in the \"COM Port\" list.");
        return;
    }
    if (hooks_.reopenPort)
        hooks_.reopenPort(ComboBox2->currentText(), ComboBox1->currentText().toInt());
}

// Handles double clicks that reach the grid itself; when an editor is already open in the cell,
// CrCellEditor receives them instead. Anything other than "^M" in the cell turns into "^M".
void SettingsPage::StringGrid1DblClick(int row, int column)
{
    if (column != 3 || row < 1 || row > MetaRows)
        return;
    setCell(StringGrid1, row, 3, cell(StringGrid1, row, 3) == "^M" ? QString() : "^M");
}

void SettingsPage::BrAccessClick()
{
    showOverGrid(PsetRA);
}

void SettingsPage::showOverGrid(QWidget *panel)
{
    // The offset of 2 matches the margins of the panel's layout, and the height loses both of
    // them: a panel 600 high gives 596. The panel covers just the grid, so the line settings and
    // their buttons stay within reach.
    panel->setGeometry(2, 2, StringGrid1->width(), PanelSetMeta->height() - 4);
    panel->show();
    // Puts the panel above the grid and above any other panel that was opened earlier and is still
    // shown.
    panel->raise();
}

// Takes over a group of settings made elsewhere: it gets a button here, and its panel becomes a
// child of PanelSetMeta and so is deleted with it. Each button goes directly below "Remote
// Access", so adding A and then B shows B above A, while Save and Cancel go through the groups in
// the order they were added.
void SettingsPage::addGroup(Group group)
{
    // Under "Remote Access", in the column of the line settings.
    QWidget *column = BrAccess->parentWidget();
    auto *button = new QPushButton(group.caption, column);
    if (auto *box = qobject_cast<QBoxLayout *>(column->layout()))
        box->insertWidget(box->indexOf(BrAccess) + 1, button);
    group.panel->setParent(PanelSetMeta);
    group.panel->setAutoFillBackground(true);
    group.panel->hide();
    // The panel pointer is copied into the handler because group itself is moved away on the next
    // statement.
    connect(button, &QPushButton::clicked, this,
            [this, panel = group.panel] { showOverGrid(panel); });
    groups_ << std::move(group);
}

void SettingsPage::BcloseClick()
{
    PsetRA->hide();
}

// r is the grid row, from 1 to 42. The texts are converted but not cut; saveRefusal has to find
// them short enough before they are saved.
MetaKeyRecord SettingsPage::metaRow(int r) const
{
    return MetaKeyRecord{enc(cell(StringGrid1, r, 1)), enc(cell(StringGrid1, r, 2)),
                         enc(cell(StringGrid1, r, 3))};
}

// Rows outside 1 to 42 are ignored, which protects the headings. The change goes out through
// metaRowChanged like an edit by the operator.
void SettingsPage::setMetaRow(int r, const MetaKeyRecord &record)
{
    if (r < 1 || r > MetaRows)
        return;
    setCell(StringGrid1, r, 1, dec(record.name));
    setCell(StringGrid1, r, 2, dec(record.command));
    setCell(StringGrid1, r, 3, dec(record.cr));
}

// Must cover the same fields as setRemoteFields: Cancel and values() rely on the two being
// inverse, and a field left out here would be saved with its default value.
RemoteSettings SettingsPage::remoteFields() const
{
    RemoteSettings f;
    f.Epass = enc(Epass->text());
    f.CBoxEnDi = CBoxEnDi->isChecked();
    f.EpassRA = enc(EpassRA->text());
    f.EpassRAviewer = enc(EpassRAviewer->text());
    f.EsetPass = enc(EsetPass->text());
    f.EipAddRA = enc(EipAddRA->text());
    f.EportRA = enc(EportRA->text());
    f.CBoxTrap = CBoxTrap->isChecked();
    f.EipTrap = enc(EipTrap->text());
    f.EportTrap = enc(EportTrap->text());
    return f;
}

// The controls are set one at a time and each real change emits edited, so a listener sees
// mixtures of old and new fields until the last one is set. Both callers emit edited once more
// afterwards.
void SettingsPage::setRemoteFields(const RemoteSettings &f)
{
    Epass->setText(dec(f.Epass));
    CBoxEnDi->setChecked(f.CBoxEnDi);
    EpassRA->setText(dec(f.EpassRA));
    EpassRAviewer->setText(dec(f.EpassRAviewer));
    EsetPass->setText(dec(f.EsetPass));
    EipAddRA->setText(dec(f.EipAddRA));
    EportRA->setText(dec(f.EportRA));
    CBoxTrap->setChecked(f.CBoxTrap);
    EipTrap->setText(dec(f.EipTrap));
    EportTrap->setText(dec(f.EportTrap));
}

// Used by Cancel. The two lists change silently, so the caller has to emit edited afterwards for
// the core to learn of them.
void SettingsPage::setControlsFromWords(const SettingsWords &w)
{
    const SerialSettings s = SerialSettingsFromWords(w);
    // Setting the lists back is not the operator's choice: no reopening.
    const QSignalBlocker b1(ComboBox1), b2(ComboBox2);
    ComboBox1->setCurrentIndex(s.speedIndex >= 0 && s.speedIndex < ComboBox1->count() ? s.speedIndex
                                                                                      : 0);
    // A stored index that no longer fits selects nothing instead of another port: with three
    // ports, 0 to 2 are taken and 5 becomes -1.
    ComboBox2->setCurrentIndex(s.portIndex >= 0 && s.portIndex < ComboBox2->count() ? s.portIndex
                                                                                    : -1);
    CheckBox1->setChecked(s.sendCr);
    CheckBox2->setChecked(s.sendLf);
    Edit2->setText(QString::number(s.timeoutSeconds));
    ChBautho->setChecked(s.autoLogin);
}

// Needs both the loading and the saving function. With either one missing the grid is disabled,
// and ButtonClassSetSaveClick takes the disabled grid as a sign to write nothing.
void SettingsPage::ButtonClassSetClick()
{
    const bool wired = hooks_.services.loadTrunkGroupNames && hooks_.services.saveTrunkGroupNames;
    StringGrid3->setEnabled(wired);
    StringGrid3->setToolTip(wired ? QString()
                                  : "The trunk-group names (Class.dat) are not available in "
                                    "this build.");
    if (!wired)
        return;
    QString error;
    // An error is shown but does not end the method; whatever names came back are still filled in.
    const QList<QByteArray> names = hooks_.services.loadTrunkGroupNames(&error);
    if (!error.isEmpty() && hooks_.dialogs)
        hooks_.dialogs->error(error);
    // Rows the file has no line for keep what the operator typed there.
    for (int g = 0; g < GroupCount && g < names.size(); ++g)
        setCell(StringGrid3, g + 1, 1, dec(names[g]));
}

// An empty result means success or nothing to do, and Save goes on in both cases. Otherwise all 64
// names are passed, blank ones included, because a name's position is its group number.
QString SettingsPage::ButtonClassSetSaveClick()
{
    if (!hooks_.services.saveTrunkGroupNames || !StringGrid3->isEnabled())
        return {};
    QList<QByteArray> names;
    for (int g = 0; g < GroupCount; ++g)
        names << enc(cell(StringGrid3, g + 1, 1));
    return hooks_.services.saveTrunkGroupNames(names);
}

// Returns the first reason found, or an empty text when everything can be stored. Code page 1251
// uses one byte per character, so the byte capacities of the files and the listener can be
// compared with character counts.
QString SettingsPage::saveRefusal() const
{
    const struct {
        const char *name;
        const QLineEdit *edit;
        int maxLength;
    } passwords[] = {{"Settings Password", EsetPass, SettingsPasswordMaxLength},
                     {"Auto Authorization password", Epass, LoginPasswordMaxLength},
                     {"Remote Access Full Access password", EpassRA, RemotePasswordMaxBytes},
                     {"Remote Access Viewer password", EpassRAviewer, RemotePasswordMaxBytes}};
    for (const auto &p : passwords)
        if (QString why = PasswordRefusal(QLatin1String(p.name), p.edit->text(), p.maxLength);
            !why.isEmpty())
            return why;
    const struct {
        const char *column;
        int capacity;
    } metaColumns[] = {{"Name", MetaKeyNameCapacity},
                       {"Command", MetaKeyCommandCapacity},
                       {"CR", MetaKeyCrCapacity}};
    // Without this check EncodeMetaKeyRecord would cut a long cell silently: a name of 21
    // characters would lose its last one, as the field holds 20.
    for (int r = 1; r <= MetaRows; ++r)
        for (int c = 1; c <= 3; ++c) {
            const QString where = QStringLiteral("Meta Key %1, column %2")
                                      .arg(r)
                                      .arg(QLatin1String(metaColumns[c - 1].column));
            if (QString why =
                    CellLengthRefusal(where, cell(StringGrid1, r, c), metaColumns[c - 1].capacity);
                !why.isEmpty())
                return why;
        }
    return hooks_.checkTrunkGrid ? hooks_.checkTrunkGrid() : QString();
}

void SettingsPage::Button3Click()
{
    Dialogs *d = hooks_.dialogs;
    // Shows the error if there is one and returns true for it, even when there are no dialogs to
    // show it in, so a failed step still stops Save.
    auto fail = [d](const QString &error) {
        if (!error.isEmpty() && d)
            d->error(error);
        return !error.isEmpty();
    };
    // Nothing is written or changed before the time-out text, the passwords
    // and every cell are known good.
    const TimeoutWord timeout = TimeoutWordFromText(enc(Edit2->text()));
    // The second check runs only if the first one passes, so the operator sees one message at a
    // time.
    if (fail(timeout.error) || fail(saveRefusal()))
        return;
    for (const Group &g : groups_)
        if (g.refusal && fail(g.refusal()))
            return;
    // The time-out as stored (" 30 s" is 30), so the field says what the
    // next start will read.
    Edit2->setText(QString::number(timeout.value));

    QList<MetaKeyRecord> rows;
    for (int r = 1; r <= MetaRows; ++r)
        rows << metaRow(r);
    if (fail(SaveMetaKeyIni(filePath(MetaKeyIniName), rows)))
        return;
    // Done only after MetaKey.ini is written, so the captions do not change when that write fails.
    if (hooks_.refreshMetaCaptions)
        hooks_.refreshMetaCaptions();

    // Works on a copy of the current words, which carries the line limit in word 8 and the
    // reserved words 9 to 15 over into the new file.
    SettingsWords w = hooks_.words ? *hooks_.words : SettingsWords{};
    // With no port selected the index -1 is stored as 65535, which lies outside the port list and
    // so reads back as no port.
    w.set(SettingsWords::Port, quint16(ComboBox2->currentIndex()));
    w.set(SettingsWords::Speed, quint16(ComboBox1->currentIndex()));
    w.set(SettingsWords::SendCr, CheckBox1->isChecked() ? 1 : 0);
    w.set(SettingsWords::SendLf, CheckBox2->isChecked() ? 1 : 0);
    w.set(SettingsWords::Capture, hooks_.captureOn && hooks_.captureOn() ? 1 : 0);
    w.set(SettingsWords::Timeout, timeout.value);
    w.set(SettingsWords::AutoLogin, ChBautho->isChecked() ? 1 : 0);
    if (fail(SaveSetingsIni(filePath(SetingsIniName), w)))
        return;
    // The shared words change only once the file holds them. After a failed write they still match
    // the previous save, which is what Cancel restores from.
    if (hooks_.words)
        *hooks_.words = w;
    if (hooks_.lineSettingsSaved)
        hooks_.lineSettingsSaved(
            ComboBox2->currentIndex() >= 0 ? ComboBox2->currentText() : QString(),
            ComboBox1->currentText(), CheckBox1->isChecked(), CheckBox2->isChecked());

    const RemoteSettings fields = remoteFields();
    if (fail(SaveSetingsStr(filePath(SetingsStrName), fields)))
        return;
    // From here on a failure stops the remaining writes, but the files written before it keep
    // their new contents.
    if (hooks_.saveTrunkGrid && fail(hooks_.saveTrunkGrid()))
        return;
    if (fail(ButtonClassSetSaveClick()))
        return;
    for (const Group &g : groups_)
        if (g.save && fail(g.save()))
            return;

    // Every file is on disk; now the services follow the saved fields (the
    // core has them from the edits already; handed over once more, whole).
    // Each failure is shown on its own and undoes nothing.
    emit edited();
    const SettingsServices &s = hooks_.services;
    // The result of fail is not used here, so the NMS link is restarted even when the listener
    // could not be.
    if (s.restartListener)
        fail(s.restartListener());
    if (s.restartNms)
        fail(s.restartNms());
}

// Restores the meta keys and the remote fields from their files, and the line settings from the
// shared words in memory. The two trunk tables are left alone; PasswordCheck has them filled again
// at the next unlocking.
void SettingsPage::Button4Click()
{
    const MetaKeyIniLoad mk = LoadMetaKeyIni(filePath(MetaKeyIniName));
    if (!mk.error.isEmpty() && hooks_.dialogs)
        hooks_.dialogs->error(mk.error);
    // Only rows that have a record are restored: a file of 10 records resets rows 1 to 10 and
    // leaves 11 to 42 as they are shown.
    for (int r = 0; r < mk.records.size() && r < MetaRows; ++r)
        setMetaRow(r + 1, mk.records[r]);
    if (hooks_.words)
        setControlsFromWords(*hooks_.words);
    RemoteSettings fields = remoteFields();
    const SetingsStrLoad str = LoadSetingsStr(filePath(SetingsStrName), fields);
    if (!str.error.isEmpty() && hooks_.dialogs)
        hooks_.dialogs->error(str.error);
    // With a missing or unreadable file the controls are not touched.
    if (str.found && str.error.isEmpty())
        setRemoteFields(fields);
    for (const Group &g : groups_)
        if (g.reload)
            g.reload();
    // Needed because setControlsFromWords changes the port and speed lists with their signals
    // blocked.
    emit edited();
}
