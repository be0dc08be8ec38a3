#pragma once
// The day's capture file and the month's log file.
//
// While the capture switch ("Capture File") is on, every completed terminal
// line goes to <program folder>/archive/YYYY/MM/DD-MM-YY.CAP and every
// command the operation engine completes to <program folder>/logarch/YYYY/
// MM-YY.LOG, each line closed by CR LF. Both files are opened for appending
// (created with their folders when missing), so a restart on the same day
// continues the same files. A change of day is noticed when data arrives
// (checkDate(), called by the receive path before a chunk reaches the
// screen): the capture file moves to the new day, the log to the new month.
//
// Nothing sits in a buffer: capture lines are written with one write per
// received chunk and log lines at once, so the archive viewer, a crash or a
// power cut loses nothing that was shown. The times of the capture lines go
// to the day's times record (LineTimes) right after the lines: it opens,
// rolls over and closes with the capture file. Failures come back as text naming
// the file and the system's message; the window shows them.

#include "common/core/Clock.h"
#include "common/core/LineTimes.h"

#include <QByteArray>
#include <QDate>
#include <QFile>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>

class CaptureFiles : public QObject
{
    Q_OBJECT
public:
    CaptureFiles(const QString &programFolder, const Clock &clock, QObject *parent = nullptr);
    ~CaptureFiles() override;

    // The capture switch: on means both files are open and written.
    bool switchOn() const { return switchOn_; }

    // Switches capture on: opens both files for today. Returns an error text
    // (empty on success); after an error the switch stays on and the next
    // date check tries again.
    QString switchOnForToday();
    // Switches capture off: closes both files. Nothing is written until the
    // switch is on again.
    void switchOff();

    // The check made before each received chunk reaches the screen: a new
    // month reopens the log, a new day the capture file. Does nothing while
    // the switch is off. Returns an error text (empty on success).
    QString checkDate();
    // Whether checkDate() would look at the calendar (the day may have
    // changed, or a file is not open).
    bool dateCheckDue() const;

    // Appends completed screen lines (each already closed by CR LF) to the
    // capture file in one write, and their arrival times (milliseconds after
    // midnight, one per line) to the times record. Lines given without times
    // are recorded without. Does nothing while the switch is off.
    QString writeCapture(const QByteArray &lines, const QList<qint32> &times = {});
    // The line of the day's capture file (from 0, counted as the times
    // record numbers them) that the first line of the last writeCapture
    // became; -1 when that write wrote nothing or failed, or the file's lines
    // could not be counted.
    qint64 lastWriteFirstLine() const { return lastWriteFirst_; }
    // Appends "dd-mm-yy hh:nn:ss " + text + CR LF to the log file at once.
    // Does nothing while the switch is off.
    QString writeLog(const QByteArray &text);

    QDate captureDate() const { return captureDate_; }
    QString capturePath() const { return capture_.fileName(); }
    QString logPath() const { return log_.fileName(); }
    bool captureOpen() const { return capture_.isOpen(); }
    bool logOpen() const { return log_.isOpen(); }
    const LineTimesWriter &timesRecord() const { return times_; }
    const Clock &clock() const { return clock_; }

    // Status panel 3: "File Open DD-MM-YY.CAP" or "File Closed".
    QString statusText() const { return status_; }

    // The capture switch (CheckBox3) turned on or off: settings word 5
    // follows it (through setWord5), then the files open or close. Returns
    // an error text (empty on success).
    QString CheckBox3Click(bool checked, const std::function<void(quint16)> &setWord5);

signals:
    // Status panel 3 has a new text.
    void statusChanged(const QString &text);

private:
    QString openCapture(const QDate &d);
    QString openLog(const QDate &d);
    void openTimes(const QDate &d);
    QString writeAll(QFile &f, const QByteArray &bytes);
    void setStatus(const QString &s);

    // The open capture file's day as an interval of clock time, so the check
    // made for every chunk needs no calendar work within the day.
    void setDayWindow(const QDate &d);

    QString folder_;
    const Clock &clock_;
    bool switchOn_ = false;
    QDate captureDate_;
    QDate logMonth_;
    qint64 dayStartMs_ = 0;
    qint64 dayEndMs_ = 0;
    QFile capture_;
    QFile log_;
    LineTimesWriter times_;
    // A capture write failed part way: the record counts the file's lines
    // again before the next times.
    bool recountLines_ = false;
    qint64 lines_ = -1; // the capture file's lines, -1: not known
    // The CRs the file ends in, not yet told line ends (see captureLineCount).
    QByteArray pending_;
    qint64 lastWriteFirst_ = -1;
    QString status_ = QStringLiteral("File Closed");
};
