#pragma once
// Linemap's window: open an RC file into the text box, pick the line card
// type and the kind of file, save. The text box is the data: edits made there
// are what gets exported. The workbook is written on a thread of its own so
// the window repaints and the gauge moves while a long list is written; both
// buttons stay disabled until it ends, whatever the outcome.

#include "common/core/Dialogs.h"
#include "linemap/core/Workbook.h"

#include <QByteArray>
#include <QList>
#include <QWidget>

#include <memory>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace linemap
{

class TForm1 : public QWidget
{
    Q_OBJECT
public:
    // Uses dialogs for every box and file dialog; the window's own Qt dialogs
    // when none is given.
    explicit TForm1(Dialogs *dialogs = nullptr, QWidget *parent = nullptr);
    ~TForm1() override;

    QPushButton *ButtonOpen;
    QPushButton *ButtonSave;
    QGroupBox *RadioGroup1;
    QRadioButton *ExcelFileChoice;
    QRadioButton *CosDatFileChoice;
    QRadioButton *TextFileChoice;
    QLineEdit *LECardType;
    QLabel *Label1;
    QProgressBar *Gauge1;
    QPlainTextEdit *Memo1;

    void ButtonOpenClick();
    void ButtonSaveClick();

    // The text box's lines in the RC file's code page.
    QList<QByteArray> memoLines() const;
    void setMemoLines(const QList<QByteArray> &lines);

signals:
    // Emitted when a workbook export has ended, after the window is idle again.
    void exportFinished(bool ok);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void saveExcelFile();
    void saveCosDatFile();
    void saveTextFile();
    void workbookFinished(bool ok, const QString &error);
    QByteArray cardType() const;

    std::unique_ptr<Dialogs> ownDialogs_;
    Dialogs *dialogs_;
    WorkbookExport exporter_;
};

} // namespace linemap
