#pragma once
// The "Tables" page: the group box GBTab with the list of the six tables
// (LBtables), "From PBX", "Stop" and "From File", the state caption Label3,
// and the four views beside it. Reading is TableReader's; the page opens
// the view of whatever table a read delivered. Each view can export what it
// shows as CSV (UTF-8).

#include <QWidget>

class Dialogs;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTableWidget;
class TableReader;
class TrunkGroupNames;
class PanelT6251;
class PanelT5731;
class PanelT6101;
class PSendTab;

class TablesPage : public QWidget
{
    Q_OBJECT
public:
    TablesPage(TableReader &reader, Dialogs &dialogs, QWidget *parent = nullptr);

    QGroupBox *GBTab;
    QLabel *Label3;
    QListWidget *LBtables;
    QPushButton *ButtonTabStart, *ButtonTabStop, *ButtonRfromF;
    PanelT6251 *panelT6251;
    PanelT5731 *panelT5731;
    PanelT6101 *panelT6101;
    PSendTab *pSendTab;

    int selectedTable() const;

public slots:
    void ButtonTabStartClick();
    void ButtonTabStopClick();
    void ButtonRfromFClick();
    void LBtablesDblClick() { ButtonRfromFClick(); }
    // The settings page saved Class.dat: the class list shows the new names
    // at once, with its ticks kept.
    void trunkGroupNamesSaved(const TrunkGroupNames &names);

private:
    void tableLoaded(int index, const QByteArray &bytes);
    void exportCsv(const QString &csv, const QString &name);

    TableReader &reader_;
    Dialogs &dialogs_;
};
