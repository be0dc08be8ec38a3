#pragma once
// The non-modal find dialog that the terminal, the archive and the
// documentation windows share: a search text, "Match case", "Find Next"
// (default) and "Cancel". The search always runs downwards.

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

class FindDialog : public QDialog
{
    Q_OBJECT
public:
    explicit FindDialog(QWidget *parent = nullptr);

    QString findText() const;
    bool matchCase() const;
    void setFindText(const QString &text);
    void setMatchCase(bool on);
    // Shows the dialog (or brings it forward) with its text selected.
    void execute();

    QLineEdit *EditFind = nullptr;
    QCheckBox *CheckMatchCase = nullptr;
    QPushButton *ButtonFindNext = nullptr;
    QPushButton *ButtonCancel = nullptr;

signals:
    // Find Next was pressed.
    void find();
};
