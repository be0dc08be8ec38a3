#pragma once
// The telephone panel of the "Telephone / Trunk" page: the operator picks one
// of five operations, gives numbers (typed, a number file, or both) and
// starts it; the job itself runs in the operation engine. Each start consumes
// its number inputs. Label26 shows "Started process ..." while the job runs;
// the engine empties it when the job ends.
//
// The window keeps the panel disabled for the whole run when cos.dat was
// missing at start-up, calls pageEntered() when the page is shown, and
// switches to the terminal page on terminalPageRequested().

#include <QString>
#include <QWidget>

class Dialogs;
class ExtensionDirectory;
class OperationEngine;
class TelephoneOperations;
class SpreadsheetBatchStarter;
class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

class PanelTel : public QWidget
{
    Q_OBJECT
public:
    PanelTel(OperationEngine &engine, const ExtensionDirectory &directory, Dialogs &dialogs,
             QWidget *parent = nullptr);
    ~PanelTel() override;

    // The folder the program runs from: the working folder goes back to it
    // after the file dialog (service files are opened by bare name).
    void setProgramFolder(const QString &folder) { programFolder_ = folder; }

    // Index of the chosen operation (0 oos .. 4 cos), -1 when none.
    int operationIndex() const;
    void setOperationIndex(int index);

    // Arriving on the "Telephone / Trunk" page.
    void pageEntered();

    // Full path of the chosen number file; empty when none.
    QString NumberFilePath;
    // In batch mode (ButtonOther enabled) only oos and ins may be chosen;
    // the last of them is remembered here.
    int batchOperationIndex = 0;

    QGroupBox *RadioGroup1;
    QRadioButton *operationButtons[5];
    QLineEdit *EditTel;
    QLineEdit *EditTelFile;
    QPushButton *ButtonOpenTelFile;
    QSpinBox *SpinEditTelTask;
    QLineEdit *EditCallMode;
    QLineEdit *EditNDcos;
    QLineEdit *EditDcos;
    QPushButton *ButtonTelOk;
    QPushButton *ButtonStop;
    QPushButton *ButtonOther;
    QLabel *Label26;

public slots:
    void RadioGroup1Click();
    void ButtonOpenTelFileClick();
    void ButtonTelOkClick();
    void ButtonStopClick();
    // Alt+O in the terminal arms the spreadsheet batch: "Other" becomes
    // usable and the panel keeps to the operations the batch can run.
    void ArmSpreadsheetMode();
    // The "Other" click: disarms in every case, then runs the batch with the
    // directory file the operator chooses.
    void ButtonOtherClick();

signals:
    // A job started: show the terminal page and give the screen the focus.
    void terminalPageRequested();

private:
    void disableInputs();
    static void setInputEnabled(QWidget *w, bool on);

    OperationEngine &engine_;
    Dialogs &dialogs_;
    TelephoneOperations *operations_;
    SpreadsheetBatchStarter *batch_;
    QButtonGroup *group_;
    QString programFolder_;
};
