/*
 * Edits alarm rules directly in the cells of a table, with no second list kept beside it.
 * setRules() fills the rows through addRow(), the same path the Add button takes, and rules()
 * reads the cells back into new AlarmRule values. A rule's text is code page 1251 bytes outside
 * the table and Unicode inside it, so it is decoded on the way in and encoded on the way out. The
 * refusal() checks look at the typed characters first, because rules() hands on text that is
 * already encoded.
 */
#include "alarms/ui/AlarmRulesGroup.h"

#include "alarms/ui/AlarmIcons.h"
#include "common/core/Cp1251.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace
{

QTableWidgetItem *checkItem(bool on)
{
    auto *it = new QTableWidgetItem;
    // Without ItemIsEditable the cell can be ticked but takes no typed text.
    it->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    it->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    return it;
}

// A cell that has no item counts as not ticked, so the callers need no null check of their own.
bool checked(const QTableWidget *g, int r, int c)
{
    const QTableWidgetItem *it = g->item(r, c);
    return it && it->checkState() == Qt::Checked;
}

} // namespace

AlarmRulesGroup::AlarmRulesGroup(QWidget *parent) : QWidget(parent)
{
    setObjectName("PsetAlarms");
    auto *box = new QGroupBox("Alarms", this);
    GridAlarms = new QTableWidget(0, ColumnCount, box);
    GridAlarms->setHorizontalHeaderLabels({"Text", "RegExp", "Case", "Severity", "Notify"});
    GridAlarms->verticalHeader()->setDefaultSectionSize(22);
    GridAlarms->horizontalHeader()->setSectionResizeMode(ColText, QHeaderView::Stretch);
    // The narrow columns take the width of their contents, which leaves the rest of the table to
    // the stretched text column.
    for (int c = ColRegex; c < ColumnCount; ++c)
        GridAlarms->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    GridAlarms->setSelectionBehavior(QAbstractItemView::SelectRows);
    ButtonAddAlarm = new QPushButton("Add", box);
    ButtonRemoveAlarm = new QPushButton("Remove", box);
    auto *hint = new QLabel("A line from the exchange that holds a rule's text is an alarm. "
                            "The rules take effect with Save.",
                            box);
    hint->setWordWrap(true);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(ButtonAddAlarm);
    buttons->addWidget(ButtonRemoveAlarm);
    buttons->addStretch(1);
    auto *bl = new QVBoxLayout(box);
    bl->addWidget(hint);
    bl->addWidget(GridAlarms, 1);
    bl->addLayout(buttons);

    ButtonCloseAlarms = new QPushButton(QStringLiteral("\u2715"), this);
    ButtonCloseAlarms->setToolTip("Close");
    ButtonCloseAlarms->setFixedWidth(28);
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(2, 2, 2, 2);
    l->addWidget(ButtonCloseAlarms, 0, Qt::AlignRight);
    l->addWidget(box, 1);

    connect(ButtonAddAlarm, &QPushButton::clicked, this, [this] {
        // addRow() appends, so rowCount() - 1 is the new row from here on; its text cell opens for
        // typing at once.
        addRow();
        GridAlarms->setCurrentCell(GridAlarms->rowCount() - 1, ColText);
        GridAlarms->editItem(GridAlarms->item(GridAlarms->rowCount() - 1, ColText));
    });
    connect(ButtonRemoveAlarm, &QPushButton::clicked, this, [this] {
        // currentRow() is -1 while no cell is current, as in an empty table, and then nothing is
        // removed.
        const int r = GridAlarms->currentRow();
        if (r >= 0)
            GridAlarms->removeRow(r);
    });
    // Closing only hides the group: the rows stay as they were edited until setRules() replaces
    // them.
    connect(ButtonCloseAlarms, &QPushButton::clicked, this, &QWidget::hide);
}

void AlarmRulesGroup::addRow(const AlarmRule &rule)
{
    const int r = GridAlarms->rowCount();
    GridAlarms->insertRow(r);
    GridAlarms->setItem(r, ColText, new QTableWidgetItem(DecodeCp1251(rule.text)));
    GridAlarms->setItem(r, ColRegex, checkItem(rule.regex));
    GridAlarms->setItem(r, ColCase, checkItem(rule.matchCase));
    GridAlarms->setItem(r, ColNotify, checkItem(rule.notify));
    auto *sev = new QComboBox(GridAlarms);
    // Entries are added in the order of the enumeration's values, so an entry's index is the
    // severity itself. The setCurrentIndex() below and the cast in rules() both rely on this.
    for (int s = 0; s < AlarmSeverityCount; ++s) {
        sev->addItem(AlarmSeverityName(AlarmSeverity(s)));
        sev->setItemData(s, AlarmIcons::severityColour(AlarmSeverity(s)), Qt::BackgroundRole);
    }
    sev->setCurrentIndex(int(rule.severity));
    GridAlarms->setCellWidget(r, ColSeverity, sev);
}

// Returns one rule per row in the order shown, empty texts included; refusing them is left to
// refusal().
QList<AlarmRule> AlarmRulesGroup::rules() const
{
    QList<AlarmRule> out;
    for (int r = 0; r < GridAlarms->rowCount(); ++r) {
        AlarmRule rule;
        const QTableWidgetItem *text = GridAlarms->item(r, ColText);
        rule.text = EncodeCp1251(text ? text->text() : QString());
        rule.regex = checked(GridAlarms, r, ColRegex);
        rule.matchCase = checked(GridAlarms, r, ColCase);
        rule.notify = checked(GridAlarms, r, ColNotify);
        // A combo box with nothing chosen reports -1, which the bound turns into severity 0; a row
        // without a combo box keeps the default severity of AlarmRule.
        if (auto *sev = qobject_cast<QComboBox *>(GridAlarms->cellWidget(r, ColSeverity)))
            rule.severity = AlarmSeverity(qBound(0, sev->currentIndex(), AlarmSeverityCount - 1));
        out << rule;
    }
    return out;
}

void AlarmRulesGroup::setRules(const QList<AlarmRule> &rules)
{
    // Dropping the rows first also deletes their items and combo boxes, so edits not yet saved are
    // lost here.
    GridAlarms->setRowCount(0);
    for (const AlarmRule &r : rules)
        addRow(r);
}

QString AlarmRulesGroup::refusal(const AlarmsLoad &asRead) const
{
    // The file is compared only once the rows themselves pass, so the operator sees one reason at
    // a time.
    const QString typed = refusal(); // a text the code page lacks, ...
    return typed.isEmpty() ? AlarmsSaveRefusal(asRead, rules()) : typed;
}

QString AlarmRulesGroup::refusal() const
{
    // A character the code page lacks would be saved as "?" and match
    // something else than what was typed.
    for (int r = 0; r < GridAlarms->rowCount(); ++r) {
        const QTableWidgetItem *text = GridAlarms->item(r, ColText);
        const QString t = text ? text->text() : QString();
        // The round trip tells a typed "?" from a substituted one: a real "?" comes back equal,
        // while a character replaced by "?" no longer matches what was typed. Rows are named from
        // 1, so r = 0 is reported as rule 1.
        if (DecodeCp1251(EncodeCp1251(t)) != t)
            return QStringLiteral("Alarm rule %1: the text holds a character that the "
                                  "exchange's code page (1251) lacks. Nothing was saved.")
                .arg(r + 1);
    }
    return AlarmRulesRefusal(rules());
}
