#pragma once
// The "Tables" page: the group box GBTab with the list of the six tables
// (LBtables), "From PBX", "Stop" and "From File", the state caption Label3,
// and the four views beside it. Reading is TableReader's; the page opens
// the view of whatever table a read delivered. What a view shows can be
// exported as CSV (UTF-8), printed, or saved as PDF pages: its "Export..."
// offers the three in OutputMenu.

#include <QWidget>

class Dialogs;
class PrinterFactory;
class QMenu;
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
    // The printer used by "Print" and "Save as PDF..." (the window's).
    void setPrinters(PrinterFactory *printers) { printers_ = printers; }
    // "Export as CSV...", "Print", "Save as PDF...", for the view whose
    // "Export..." was pressed last.
    QMenu *OutputMenu;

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
    // A view asked for its output: remember what it shows and offer the menu.
    void outputRequested(const QString &csv, const QStringList &lines, const QString &name);

    TableReader &reader_;
    Dialogs &dialogs_;
    PrinterFactory *printers_ = nullptr;
    struct Output {
        QString csv;
        QStringList lines;
        QString name;
    } output_;
};
