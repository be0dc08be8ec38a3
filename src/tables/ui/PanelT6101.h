#pragma once
// The T6101 view: for the class of service chosen in SpinEditClass, the
// trunk groups it may use and its 16 class flags, as ticks in a list of 80
// check boxes. Ticks the operator makes are not kept: the next change of
// class redraws them from the table. The panel keeps its own copy of the
// table's bytes.

#include "tables/core/TrunkGroupNames.h"

#include <QByteArray>
#include <QWidget>

class QLabel;
class QListWidget;
class QPushButton;
class QSpinBox;

class PanelT6101 : public QWidget
{
    Q_OBJECT
public:
    PanelT6101(const QString &workDir, QWidget *parent = nullptr);

    void TableT6101(const QByteArray &bytes);

    QListWidget *CheckListBoxClass;
    QSpinBox *SpinEditClass;
    QLabel *Label9;
    QPushButton *BT6101Exit, *ButtonExport;

    // Row i's tick.
    bool ticked(int row) const;

public slots:
    // Builds the class list from Class.dat.
    void ButtonClassClick();
    // Rebuilds the class list's texts from names (after the settings page
    // saved them); the ticks stay as they are.
    void namesSaved(const TrunkGroupNames &names);
    void SpinEditClassChange(int c);
    void BT6101ExitClick() { hide(); }

signals:
    void exportRequested(const QString &csv, const QString &name);

private:
    void setItems(const QList<QString> &items);
    QString toCsv() const;

    QString workDir_;
    QByteArray bytes_;
};
