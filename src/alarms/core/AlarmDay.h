#pragma once
// The alarm list of a day: the lines of the day's capture file that the
// rules match, read and split into lines exactly as the archive viewer does
// (so a line number here is the line the viewer shows), with the time each
// arrived taken from the day's record (AlarmJournal).
//
// Records and capture lines are paired in order by their text: the k-th
// record finds the first line after the last paired one that holds the same
// text; a record of a line that did not go to the capture file pairs with
// none. A matching line with no record (rules that changed, a record that
// was lost) is listed without a time; a record with no line (the capture
// switch was off) is listed as not captured. A captured record that no
// matching line pairs with (its rule was removed since) takes the next line
// of its text all the same. The list is newest first.

#include "alarms/core/AlarmJournal.h"
#include "alarms/core/AlarmMatcher.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QTime>

struct AlarmDayRow {
    QTime time; // invalid: not known
    AlarmSeverity severity = AlarmSeverity::Major;
    QByteArray line;
    int archiveLine = -1; // the line in the archive viewer, -1: none found
    bool captured = true; // false: the record says its line did not go to the capture file
};

// The list's "Line": the archive viewer's number (from 1), "not captured",
// or empty (a captured line not found in the file, or not yet looked for).
QString AlarmDayLineText(const AlarmDayRow &row);

struct AlarmDayList {
    QList<AlarmDayRow> rows; // newest first
    bool captureFound = false;
    // The line of the list's numbering where the day's own capture file
    // begins (other files of the day may be joined before it): a line the
    // console writes there later has this plus its line in that file. -1:
    // not known.
    qint64 captureFirstLine = -1;
    QString error; // the capture file or the record could not be read
};

// The rows for the bytes of a capture day and that day's records.
// The matcher's guard against slow rules holds here as on live lines.
QList<AlarmDayRow> AlarmDayRows(const QByteArray &capture, AlarmMatcher &matcher,
                                const QList<AlarmJournalRecord> &records);

AlarmDayList LoadAlarmDay(const QString &programFolder, const QDate &date, AlarmMatcher &matcher);
