#pragma once
// The archive viewer window: the operator picks a date and opens the capture
// file of that day or the operation log of that month, reads it, searches
// it, copies from it and prints parts of it. Finding and joining the files
// and the date rules live in ArchiveFiles; this window shows them.

#include "common/ui/SecondaryWindow.h"
#include "viewers/core/ArchiveFiles.h"
#include "viewers/core/ArchiveTimes.h"

#include <QColor>
#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QMenu;
class QAction;
class QPushButton;
class QRadioButton;
class QSpinBox;
class Clock;
class Dialogs;
class FindDialog;
class ArchiveFindDialog;
class PrinterFactory;
class ArchiveTextView;

class TForm2 : public SecondaryWindow
{
    Q_OBJECT
public:
    explicit TForm2(QWidget *mainWindow);
    ~TForm2() override;

    // Where the trees lie, and the printers the window uses (its own Qt
    // ones until these are set; the message boxes likewise, setDialogs).
    void setProgramFolder(const QString &folder) { programFolder_ = folder; }
    void setPrinters(PrinterFactory *printers) { printers_ = printers; }

    // The main window's launcher on an already maximised window: the
    // pickers go to today, the text is emptied.
    void resetToDate(const QDate &today);
    // Whose today a launch resets to; null: the system's.
    void setClock(const Clock *clock) { clock_ = clock; }
    // The colour of each line's band (the alarm watch's severities), and a
    // repaint when the rules behind it changed.
    void setLineColours(std::function<QColor(const QByteArray &line)> colour);
    void lineColoursChanged();

    ArchiveDate pickedDate() const;
    void setPickedDate(const ArchiveDate &date);
    int SearchPos = 0;

    void SpinEditDChange();
    void ComboBoxMClick();
    void SpinEditYChange();
    void ButtonOpenClick();
    void ButtonFindClick();
    void FindDialog1Find();
    void Copy1Click();
    void CopytoPrinter1Click();
    void SaveAsPdf1Click();
    void SelectAll1Click();
    // "Go to Time...": asks for a time of day and selects the first line
    // that arrived at or after it.
    void GoToTime1Click();
    // The same with the time given (the text the operator typed).
    void goToTime(const QString &typed);
    const ArchiveTimes &times() const { return times_; }
    // "Find in Archive": the search over a range of dates.
    void ButtonFindAllClick();
    // Opens the day (month) of a hit and selects its line.
    void openAtLine(ArchiveKind kind, const QDate &date, qint64 line);
    // The header of a printed page for the date in the pickers.
    QString headerText() const;

    QSpinBox *SpinEditD = nullptr;
    QComboBox *ComboBoxM = nullptr;
    QSpinBox *SpinEditY = nullptr;
    QRadioButton *rb_CapFile = nullptr;
    QRadioButton *rb_LogFile = nullptr;
    QPushButton *ButtonOpen = nullptr;
    QPushButton *ButtonFind = nullptr;
    QPushButton *ButtonFindAll = nullptr;
    ArchiveFindDialog *FindAllDialog = nullptr;
    QLabel *Label1 = nullptr;
    ArchiveTextView *MemoArch = nullptr;
    QMenu *PopupMenuArch = nullptr;
    QAction *Copy1 = nullptr, *CopytoPrinter1 = nullptr, *SaveAsPdf1 = nullptr,
            *SelectAll1 = nullptr, *Find1 = nullptr, *GoToTime1 = nullptr;
    FindDialog *FindDialog1 = nullptr;

protected:
    void launchedAgain() override;

private:
    PrinterFactory &printers();
    const Clock *clock_ = nullptr;

    QString programFolder_;
    PrinterFactory *printers_ = nullptr;
    std::unique_ptr<PrinterFactory> ownPrinters_;
    bool adjusting_ = false;
    ArchiveTimes times_;
};
