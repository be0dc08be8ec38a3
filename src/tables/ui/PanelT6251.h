#pragma once
// The T6251 view: one sub-table of the digit analysis at a time, the
// sub-tables that lead to it ("Used by :"), and the path of a dialled code
// followed with double clicks and stepped back with "< Back".
//
// The panel keeps its own copy of the table's bytes and of the trunk-group
// names (read from Class.dat when it opens), so a later read of another
// table never shows here. The walk itself is T6251Walker's; the spin box
// is set by the program with its signals blocked, so only the operator's
// changes restart the path.

#include "tables/core/T6251Decoder.h"
#include "tables/core/TrunkGroupNames.h"

#include <QByteArray>
#include <QWidget>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTableWidget;

class PanelT6251 : public QWidget
{
    Q_OBJECT
public:
    PanelT6251(const QString &workDir, QWidget *parent = nullptr);

    // The entry point after a successful read: opens at sub-table 0.
    void TableT6251(const QByteArray &bytes);

    QTableWidget *StringGridT6251;
    QSpinBox *SpinEditT6251;
    QListWidget *ListBox1;
    QLineEdit *EditT6251;
    QLabel *Label11, *Label12, *Label13, *Label14;
    QPushButton *ButtonBack, *ButtonT6251Exit, *ButtonExport;
    // A whole dialled code walked at once from the sub-table shown.
    QLineEdit *EditDialled;
    QLabel *LabelDialled;

    const T6251Walker &walker() const { return walker_; }

public slots:
    void SpinEditT6251Change(int value);
    // A double click on grid row (1 to 16; the header row is 0).
    void StringGridT6251DblClick(int row);
    void ButtonBackClick();
    void ListBox1DblClick();
    void ButtonT6251ExitClick();
    void EditDialledChange();

signals:
    void exportRequested(QTableWidget *grid, const QString &name);

private:
    void LoadTableT6251();
    void showWalker();

    QString workDir_;
    QByteArray bytes_;
    TrunkGroupNames names_;
    bool namesRead_ = false;
    T6251Walker walker_;
};
