#pragma once
// The alarm list: the alarms of a chosen day, newest first, with the time
// each arrived and its severity. The day is read from its capture file and
// its record (AlarmDay); while today is shown, new alarms join at the top
// as they arrive.
//
// A double click shows the alarm's line: in the terminal while the line is
// still on the screen, else the day in the archive viewer at that line.
// "Acknowledge all" clears the count and the alarm state; "Copy" puts the
// selected rows (all when none is selected) on the clipboard; "Save as CSV"
// writes them all to a file.

#include "alarms/core/AlarmDay.h"
#include "common/ui/SecondaryWindow.h"

#include <QDate>
#include <functional>
#include <optional>

class AlarmWatch;
class Clock;
class QDateEdit;
class QLabel;
class QPushButton;
class QTableView;
class QTimer;
class AlarmListModel;
struct AlarmEntry;

class AlarmListWindow : public SecondaryWindow
{
    Q_OBJECT
public:
    enum Column { ColTime, ColSeverity, ColLine, ColText, ColumnCount };
    // A live alarm whose line is not yet in the capture file (held on the
    // screen) is looked for this long after it arrived, then again at
    // growing waits up to the bound while one is still missing.
    static constexpr int FillMs = 1000;
    static constexpr int FillMaxMs = 60000;

    struct Hooks {
        // Shows the screen line (numbered from the start of the run) in the
        // terminal, when it still holds this text; false when it has left.
        std::function<bool(quint64 screenLine, const QByteArray &text)> showInTerminal;
        // Opens the day's capture file in the archive viewer at the line.
        std::function<void(const QDate &date, int line)> showInArchive;
    };

    AlarmListWindow(AlarmWatch &watch, const Clock &clock, QWidget *mainWindow);
    void setProgramFolder(const QString &folder) { programFolder_ = folder; }
    void setHooks(Hooks hooks) { hooks_ = std::move(hooks); }

    // Reads and shows the alarms of a day.
    void showDay(const QDate &date);
    // Shown (today's list when it was hidden) and raised, the keyboard left
    // where the operator is: the notices' fallback on a desktop with no tray.
    void showRaised();
    QDate shownDay() const { return day_; }
    // The rows as shown, alarms that just arrived included.
    int rowCount()
    {
        flushPending();
        return int(rows_.size());
    }
    const AlarmDayRow &row(int i)
    {
        flushPending();
        return at(i).day;
    }

    void ButtonShowClick();
    void ButtonAckClick();
    void ButtonCopyClick();
    void ButtonCsvClick();
    void GridListDblClick(int row);
    // The rows as CSV (all, or the given ones), CR LF lines, UTF-8 with its
    // byte order mark; a text a spreadsheet would take for a formula is
    // neutralised.
    QByteArray csv(const QList<int> &rows = {});
    // The text of a cell as the list shows it.
    QString cellText(int row, int column);
    // Alarms of today that arrived while the list was open without their
    // line (held on the screen) are given it from the capture file (read
    // again for it). The list does so by itself a second after such an alarm
    // arrived and again while one is missing (later on a day that takes long
    // to read), and before Copy and Save.
    void fillLines();

    QDateEdit *DateAlarms;
    QPushButton *ButtonShow, *ButtonAck, *ButtonCopy, *ButtonCsv;
    QLabel *LabelAlarms;
    QTableView *GridList;

    struct Row {
        AlarmDayRow day;
        std::optional<quint64> screenLine;
    };

protected:
    // Every launch shows today's list.
    void launchedAgain() override;

private:
    void alarmRaised(const AlarmEntry &e);
    void flushPending();
    void showCount();
    QList<int> chosenRows() const;

    AlarmWatch &watch_;
    const Clock &clock_;
    QString programFolder_;
    Hooks hooks_;
    QDate day_;
    // The i-th row as shown (newest first).
    Row &at(qsizetype i) { return rows_[rows_.size() - 1 - i]; }
    const Row &at(qsizetype i) const { return rows_[rows_.size() - 1 - i]; }
    QList<Row> rows_; // oldest first
    // Alarms arrived and not yet shown (oldest first): a flood of them joins
    // the table a few times a second, not one row at a time.
    QList<Row> pending_;
    QTimer *pendingTimer_, *fillTimer_;
    AlarmListModel *model_;
    bool captureFound_ = false;
    qint64 captureFirstLine_ = -1; // AlarmDayList::captureFirstLine of the day read
    QString filesBefore_;          // AlarmDayList::filesBefore of the day read
    bool followsToday_ = false;    // the day shown was today when it was chosen
};
