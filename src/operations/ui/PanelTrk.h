#pragma once
// The trunk panel of the "Telephone / Trunk" page. The operator checks
// directions, then devices or single channels, chooses an operation and
// starts it; the job runs in the operation engine (mode 2). Label27 shows
// "Started process ..." while a trunk job runs; the engine empties it when
// the job ends.
//
// The panel keeps the trunk table (TrunkTable) and is the editor behind the
// settings page's trunk grid (StringGrid2): ButtonTrkSetClick fills the grid
// from Trunk.dat, ButtonTrkSetOkClick writes the grid back. Edits in the grid
// reach the table at once, so the check lists always follow the grid.

#include "operations/core/TrunkTable.h"

#include <QWidget>

class Dialogs;
class OperationEngine;
class QButtonGroup;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTableWidget;

class PanelTrk : public QWidget
{
    Q_OBJECT
public:
    PanelTrk(OperationEngine &engine, Dialogs &dialogs, QWidget *parent = nullptr);

    // The folder holding Trunk.dat.
    void setWorkFolder(const QString &folder) { workFolder_ = folder; }
    // The settings page's trunk grid (5 columns, 151 rows).
    void attachGrid(QTableWidget *grid);

    TrunkTable &table() { return table_; }
    int operationIndex() const;
    void setOperationIndex(int index);

    // The channel items of the check list, in list order.
    const QList<TrunkChannelItem> &channelItems() const { return channels_; }

    QListWidget *CheckListBoxDir;
    QListWidget *CheckListBoxDev;
    QListWidget *CheckListBoxCh;
    QGroupBox *RadioGroup2;
    QRadioButton *operationButtons[4];
    QSpinBox *SpinEditTrkTask;
    QPushButton *ButtonTrkStart;
    QPushButton *ButtonTrkStop;
    QLabel *Label27;

public slots:
    // Arrival on the Telephone / Trunk page: the table is read again unless
    // a trunk job's state is shown.
    void pageEntered();
    // Arrival on the page while no trunk job runs: Trunk.dat into the table,
    // the direction list rebuilt, the other two emptied.
    void ButtonTrkClick();
    // Settings page: fill the grid (titles, row numbers, Trunk.dat).
    void ButtonTrkSetClick();
    // Settings page's Save: the grid into Trunk.dat; empty on success.
    QString ButtonTrkSetOkClick();
    // Why the grid cannot be saved as it stands (TrunkRowRefusal of the
    // first row that cannot); empty when it can. Save asks before it writes
    // anything.
    QString TrunkGridRefusal() const;

    void CheckListBoxDirClickCheck();
    void CheckListBoxDevClickCheck();
    void RadioGroup2Click();
    void ButtonTrkStartClick();
    void ButtonTrkStopClick();

signals:
    // A job started: show the terminal page and give the screen the focus.
    void terminalPageRequested();

private:
    void loadTrunkDat();
    void fillGridRow(int r);
    TrunkRow gridRow(int r) const;
    static QList<QByteArray> checkedTexts(const QListWidget *list);

    OperationEngine &engine_;
    Dialogs &dialogs_;
    TrunkTable table_;
    QList<TrunkChannelItem> channels_;
    QTableWidget *grid_ = nullptr;
    QButtonGroup *group_;
    QString workFolder_;
    QString lastWarning_;
    bool rebuilding_ = false;
};

// The code page used for the table's texts in the widgets.
QString TrunkText(const QByteArray &bytes);
