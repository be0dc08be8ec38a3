#pragma once
// The send-table view: T5691 (send table number) and T5781 (additional
// digits) side by side in one trunk-group grid, the 16 T6271 send tables as
// rows of hexadecimal bytes, and the 8 instructions of the selected send
// table decoded into words. A double click on a trunk group jumps to its
// send table. Each table refreshes only its own columns or grid; the
// instructions are decoded from the row's text, so they stay right after
// other tables have been read.

#include <QByteArray>
#include <QWidget>

class QGroupBox;
class QLabel;
class QPushButton;
class QTableWidget;

class PSendTab : public QWidget
{
    Q_OBJECT
public:
    PSendTab(const QString &workDir, QWidget *parent = nullptr);

    void TableT5691(const QByteArray &bytes);
    void TableT5781(const QByteArray &bytes);
    void TableT6271(const QByteArray &bytes);

    QLabel *Label10, *Label17, *Label28, *Label29;
    QTableWidget *SGt5691;
    QGroupBox *GroupBox2;
    QTableWidget *SGt6271;
    QTableWidget *SGSendIstr;
    QPushButton *BsendTabExit, *ButtonExport;

public slots:
    // Decodes the selected send table (the first when none is selected).
    void SGt6271Click();
    // A double click on trunk-group row (1 to 64).
    void SGt5691DblClick(int row);
    void BsendTabExitClick() { hide(); }

signals:
    void exportRequested(QTableWidget *grid, const QString &name);

private:
    void writeGroupRows();

    QString workDir_;
};
