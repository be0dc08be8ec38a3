#include "viewers/ui/FindDialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

FindDialog::FindDialog(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Find"));
    setModal(false);
    auto *grid = new QGridLayout(this);
    EditFind = new QLineEdit(this);
    EditFind->setObjectName(QStringLiteral("EditFind"));
    // "Find what:" with Alt+N into the text.
    auto *label = new QLabel(QStringLiteral("Fi&nd what:"), this);
    label->setObjectName(QStringLiteral("LabelFind"));
    label->setBuddy(EditFind);
    grid->addWidget(label, 0, 0);
    grid->addWidget(EditFind, 0, 1);
    CheckMatchCase = new QCheckBox(QStringLiteral("Match &case"), this);
    CheckMatchCase->setObjectName(QStringLiteral("CheckMatchCase"));
    grid->addWidget(CheckMatchCase, 1, 0, 1, 2);
    // Enter means Find Next wherever the focus is: neither button takes
    // the default over when it gets the focus (a dialog's buttons do that
    // by default, and once Cancel had been used Enter would close it).
    ButtonFindNext = new QPushButton(QStringLiteral("&Find Next"), this);
    ButtonFindNext->setAutoDefault(false);
    ButtonFindNext->setDefault(true);
    ButtonCancel = new QPushButton(QStringLiteral("Cancel"), this);
    ButtonCancel->setAutoDefault(false);
    grid->addWidget(ButtonFindNext, 0, 2);
    grid->addWidget(ButtonCancel, 1, 2);
    connect(ButtonFindNext, &QPushButton::clicked, this, &FindDialog::find);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::hide);
}

QString FindDialog::findText() const
{
    return EditFind->text();
}

bool FindDialog::matchCase() const
{
    return CheckMatchCase->isChecked();
}

void FindDialog::setFindText(const QString &text)
{
    EditFind->setText(text);
}

void FindDialog::setMatchCase(bool on)
{
    CheckMatchCase->setChecked(on);
}

void FindDialog::execute()
{
    show();
    raise();
    activateWindow();
    EditFind->selectAll();
    EditFind->setFocus();
}
