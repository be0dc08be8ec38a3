#pragma once
// "Find in Archive": a text searched in every capture (or log) file of a
// range of dates, listed by day, time and line; a double click opens the
// day in the archive window at that line.

#include "viewers/core/ArchiveSearch.h"

#include <QDialog>

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;

class ArchiveFindDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ArchiveFindDialog(QWidget *parent = nullptr);

    void setProgramFolder(const QString &folder) { programFolder_ = folder; }
    // Runs the search with the dialog's values and lists the result.
    void search();
    const ArchiveSearchResult &result() const { return result_; }
    ArchiveKind kind() const;

    QLineEdit *EditText = nullptr;
    QCheckBox *CheckMatchCase = nullptr;
    QDateEdit *DateFrom = nullptr, *DateTo = nullptr;
    QRadioButton *RadioCapture = nullptr, *RadioLog = nullptr;
    QPushButton *ButtonSearch = nullptr;
    QLabel *LabelSummary = nullptr;
    QTreeWidget *ListHits = nullptr;

signals:
    // A listed line was chosen: open that day (month) at that line.
    void openHit(ArchiveKind kind, const QDate &date, qint64 line, const QString &text);

private:
    QString programFolder_;
    ArchiveSearchResult result_;
};
