/*
 * Builds the telephone operations panel and turns its fields into a request for
 * TelephoneOperations. The chosen operation decides which inputs are enabled; Start collects them
 * and, once the job is accepted, clears the numbers and asks for the terminal page. Arming the
 * spreadsheet batch puts the panel in a second mode, marked by ButtonOther being enabled, where
 * clicks on operations the batch cannot run are undone. Label26 doubles as the sign of a started
 * job: pageEntered leaves the fields alone until the engine's signal has emptied it.
 */
#include "operations/ui/PanelTel.h"

#include "common/core/Cp1251.h"
#include "common/core/Dialogs.h"
#include "common/core/TextUtils.h"
#include "operations/core/OperationEngine.h"
#include "operations/core/SpreadsheetBatch.h"
#include "operations/core/TelephoneOperations.h"

#include <QButtonGroup>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

// The engine and the dialogs are kept as references and must outlive the panel. The directory is
// only passed on to the two helpers.
PanelTel::PanelTel(OperationEngine &engine, const ExtensionDirectory &directory, Dialogs &dialogs,
                   QWidget *parent)
    : QWidget(parent), engine_(engine), dialogs_(dialogs),
      operations_(new TelephoneOperations(engine, directory, dialogs)),
      batch_(new SpreadsheetBatchStarter(engine, directory, dialogs))
{
    setObjectName("PanelTel");

    RadioGroup1 = new QGroupBox(QStringLiteral("Operation"), this);
    group_ = new QButtonGroup(this);
    auto *radios = new QVBoxLayout(RadioGroup1);
    for (int i = 0; i < 5; ++i) {
        operationButtons[i] = new QRadioButton(QString::fromLatin1(TelephoneOperation::Caption(i)));
        // The button id equals the operation number, so checkedId() can be used directly as the
        // operation and as the caption index.
        group_->addButton(operationButtons[i], i);
        radios->addWidget(operationButtons[i]);
    }
    // idClicked comes from clicks, not from setChecked. RadioGroup1Click can therefore call
    // setOperationIndex without calling itself again.
    connect(group_, &QButtonGroup::idClicked, this, [this](int) { RadioGroup1Click(); });

    EditTel = new QLineEdit(this);
    EditTelFile = new QLineEdit(this);
    EditTelFile->setReadOnly(true);
    ButtonOpenTelFile = new QPushButton(QStringLiteral("Open Tel File"), this);
    SpinEditTelTask = new QSpinBox(this);
    SpinEditTelTask->setRange(0, 7);
    // The task number is chosen with the arrows only.
    if (auto *edit = SpinEditTelTask->findChild<QLineEdit *>())
        edit->setReadOnly(true);
    EditCallMode = new QLineEdit(QStringLiteral("19"), this);
    EditNDcos = new QLineEdit(this);
    EditDcos = new QLineEdit(this);
    ButtonTelOk = new QPushButton(QStringLiteral("Start"), this);
    ButtonStop = new QPushButton(QStringLiteral("Stop"), this);
    ButtonOther = new QPushButton(QStringLiteral("Other"), this);
    ButtonOther->setEnabled(false);
    Label26 = new QLabel(this);
    Label26->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));

    auto *fields = new QGridLayout;
    int row = 0;
    // row is captured by reference and grows with each call, so the order of the calls below is
    // the order on screen.
    auto addRow = [&](const QString &label, QWidget *w, QWidget *extra = nullptr) {
        fields->addWidget(new QLabel(label, this), row, 0);
        fields->addWidget(w, row, 1);
        if (extra)
            fields->addWidget(extra, row, 2);
        ++row;
    };
    addRow(QStringLiteral("Tel Number"), EditTel);
    addRow(QString(), EditTelFile, ButtonOpenTelFile);
    addRow(QStringLiteral("Task №"), SpinEditTelTask);
    addRow(QStringLiteral("Call Mode"), EditCallMode);
    addRow(QStringLiteral("Non-Disp COS (HEX)"), EditNDcos);
    addRow(QStringLiteral("Disp COS (HEX)"), EditDcos);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(ButtonTelOk);
    buttons->addWidget(ButtonStop);
    buttons->addWidget(ButtonOther);
    buttons->addStretch();

    auto *right = new QVBoxLayout;
    right->addLayout(fields);
    right->addLayout(buttons);
    right->addWidget(Label26);
    right->addStretch();

    auto *top = new QHBoxLayout(this);
    top->addWidget(RadioGroup1);
    top->addLayout(right, 1);

    connect(ButtonOpenTelFile, &QPushButton::clicked, this, &PanelTel::ButtonOpenTelFileClick);
    connect(ButtonTelOk, &QPushButton::clicked, this, &PanelTel::ButtonTelOkClick);
    connect(ButtonStop, &QPushButton::clicked, this, &PanelTel::ButtonStopClick);
    connect(ButtonOther, &QPushButton::clicked, this, &PanelTel::ButtonOtherClick);
    connect(&engine_, &OperationEngine::labelsCleared, Label26, &QLabel::clear);

    // No operation is chosen yet, so the inputs and Start stay locked until a radio button is
    // clicked.
    disableInputs();
    ButtonTelOk->setEnabled(false);
}

PanelTel::~PanelTel()
{
    // The two helpers are created without a parent, so Qt does not delete them with the child
    // widgets.
    delete operations_;
    delete batch_;
}

int PanelTel::operationIndex() const
{
    return group_->checkedId();
}

void PanelTel::setOperationIndex(int index)
{
    if (index < 0 || index > 4) {
        // An exclusive group does not let its checked button be unchecked, so the rule is lifted
        // while all five are cleared and then restored.
        group_->setExclusive(false);
        for (QRadioButton *b : operationButtons)
            b->setChecked(false);
        group_->setExclusive(true);
        return;
    }
    // This only moves the selection. The inputs are not switched, because RadioGroup1Click does
    // not run for a change made in code.
    operationButtons[index]->setChecked(true);
}

void PanelTel::setInputEnabled(QWidget *w, bool on)
{
    w->setEnabled(on);
    // Disabled inputs take the light 3-D grey, enabled ones the window colour.
    QPalette p = w->palette();
    // A default QPalette is the application's palette, so enabling brings back the normal colour
    // even after the widget's own palette was changed.
    p.setColor(QPalette::Base,
               on ? QPalette().color(QPalette::Base) : QPalette().color(QPalette::Midlight));
    w->setPalette(p);
}

void PanelTel::disableInputs()
{
    for (QWidget *w :
         {static_cast<QWidget *>(EditTel), static_cast<QWidget *>(EditTelFile),
          static_cast<QWidget *>(SpinEditTelTask), static_cast<QWidget *>(EditCallMode),
          static_cast<QWidget *>(EditNDcos), static_cast<QWidget *>(EditDcos)})
        setInputEnabled(w, false);
    ButtonOpenTelFile->setEnabled(false);
}

void PanelTel::ArmSpreadsheetMode()
{
    ButtonOther->setEnabled(true);
    ButtonOpenTelFile->setEnabled(false);
    setInputEnabled(EditTel, false);
    setInputEnabled(EditTelFile, false);
    // Monitor, clip and cos fall back to oos. With nothing chosen the index is -1, which passes
    // this test and is remembered as it is; a later click on a refused operation then clears the
    // selection.
    if (operationIndex() > TelephoneOperation::Ins)
        setOperationIndex(TelephoneOperation::Oos);
    batchOperationIndex = operationIndex();
}

void PanelTel::RadioGroup1Click()
{
    using namespace TelephoneOperation;
    // Everything is switched off first, so each case below lists only what its operation needs and
    // nothing stays enabled from the previous choice.
    disableInputs();
    const int choice = operationIndex();
    // The enabled state of the button is the mode flag itself. The return below leaves the inputs
    // disabled and Start as it was.
    if (ButtonOther->isEnabled()) {
        // The armed batch only takes extensions out of service or back.
        if (choice == Oos || choice == Ins)
            batchOperationIndex = choice;
        else
            setOperationIndex(batchOperationIndex);
        return;
    }
    switch (choice) {
    case Oos:
    case Ins:
        setInputEnabled(EditTel, true);
        setInputEnabled(EditTelFile, true);
        ButtonOpenTelFile->setEnabled(true);
        break;
    // Monitoring takes a typed number and a task; the number file stays disabled.
    case Monitor:
        setInputEnabled(EditTel, true);
        setInputEnabled(SpinEditTelTask, true);
        break;
    case Clip:
        setInputEnabled(EditTel, true);
        setInputEnabled(EditTelFile, true);
        setInputEnabled(EditCallMode, true);
        ButtonOpenTelFile->setEnabled(true);
        break;
    case Cos:
        setInputEnabled(EditTel, true);
        setInputEnabled(EditTelFile, true);
        setInputEnabled(EditNDcos, true);
        setInputEnabled(EditDcos, true);
        ButtonOpenTelFile->setEnabled(true);
        break;
    default:
        return;
    }
    ButtonTelOk->setEnabled(true);
}

void PanelTel::pageEntered()
{
    // A started job still reads the class fields at every target, so clearing them below would
    // change what the remaining targets get.
    if (!Label26->text().isEmpty())
        return;
    setVisible(true);
    EditNDcos->clear();
    EditDcos->clear();
    // With an operation already chosen, its inputs stay enabled as the last click left them.
    if (operationIndex() < 0) {
        disableInputs();
        ButtonTelOk->setEnabled(false);
    }
}

void PanelTel::ButtonOpenTelFileClick()
{
    const QString path = dialogs_.openFile(QStringLiteral("Choice Telephone Number File"),
                                           QStringLiteral("Text files|*.txt"));
    // The full path is kept for the request and the field shows only the file name. An empty
    // result also drops an earlier choice.
    NumberFilePath = path;
    EditTelFile->setText(path.isEmpty() ? QString() : QFileInfo(path).fileName());
    // The dialog may have moved the working folder; cos.dat, Trunk.dat and
    // the settings are opened relative to it.
    QDir::setCurrent(programFolder_);
}

void PanelTel::ButtonTelOkClick()
{
    const int choice = operationIndex();
    if (engine_.jobRunning() || choice < 0)
        return;
    TelephoneRequest request;
    request.operation = choice;
    request.editTel = EncodeCp1251(EditTel->text());
    request.numberFilePath = NumberFilePath;
    request.task = SpinEditTelTask->value();
    request.callMode = EncodeCp1251(EditCallMode->text());
    // The class digits are read again at every target, so a change made
    // while the job runs applies to the following ones.
    auto digits = [this] {
        return OperationEngine::CosDigits{EncodeCp1251(EditNDcos->text()),
                                          EncodeCp1251(EditDcos->text())};
    };
    // A refused start leaves all fields as typed, so the operator can correct them and try again.
    if (!operations_->start(request, digits))
        return;

    // The job reads these fields later on, so from here it gets the rewritten text.
    EditDcos->setText(DecodeCp1251(HexDigitsOnly(EncodeCp1251(EditDcos->text()))));
    EditNDcos->setText(DecodeCp1251(HexDigitsOnly(EncodeCp1251(EditNDcos->text()))));
    // Every start consumes its numbers.
    NumberFilePath.clear();
    EditTelFile->clear();
    EditTel->clear();
    // Set before the page switch and only after an accepted start, because pageEntered takes a
    // non-empty label as a job in progress.
    Label26->setText(QStringLiteral("Started process %1 for telephone.")
                         .arg(QString::fromLatin1(TelephoneOperation::Caption(choice))));
    emit terminalPageRequested();
}

void PanelTel::ButtonStopClick()
{
    // Passes the operation and task selected at this moment, not those the job was started with.
    operations_->stop(operationIndex(), SpinEditTelTask->value());
}

void PanelTel::ButtonOtherClick()
{
    // One click consumes the arming, whatever follows: the panel never
    // stays locked to oos/ins.
    ButtonOther->setEnabled(false);
    ButtonOpenTelFile->setEnabled(true);
    // Gives back the two number inputs that arming took away.
    setInputEnabled(EditTel, true);
    setInputEnabled(EditTelFile, true);
    // The panel is already disarmed here, so a click during a running job means the batch has to
    // be armed again.
    if (engine_.jobRunning())
        return;
    if (!batch_->start(operationIndex(), programFolder_))
        return;
    EditDcos->setText(DecodeCp1251(HexDigitsOnly(EncodeCp1251(EditDcos->text()))));
    EditNDcos->setText(DecodeCp1251(HexDigitsOnly(EncodeCp1251(EditNDcos->text()))));
}
