#pragma once
// The T5731 view: for each trunk group its alternate group, seize mode,
// send table number and alternate routing after network congestion.

#include <QByteArray>
#include <QWidget>

class QLabel;
class QPushButton;
class QTableWidget;

class PanelT5731 : public QWidget
{
    Q_OBJECT
public:
    PanelT5731(const QString &workDir, QWidget *parent = nullptr);

    void TableT5731(const QByteArray &bytes);

    QLabel *Label15, *Label16;
    QTableWidget *StringGridT5731;
    QPushButton *ButtonT5731Exit, *ButtonExport;

public slots:
    void ButtonT5731ExitClick() { hide(); }

signals:
    void exportRequested(QTableWidget *grid, const QString &name);

private:
    QString workDir_;
    QByteArray bytes_;
};
