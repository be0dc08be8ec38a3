#pragma once
// The alarm list of a day: the lines of the day's capture file that the
// rules match, read and split into lines exactly as the archive viewer does
// (so a line number here is the line the viewer shows), with the time each
// arrived taken from the day's record (AlarmJournal).
//
// A record that names its line in the day's own capture file goes with that
// line, when it holds the record's text; one of a line held on the screen
// (written later, its place not known then) goes with the first line of the
// same text that arrived in the same second (the capture's times record);
// records of older files, which name no line, are paired in order by their
// text: the k-th finds the first line after the last paired one that holds
// the same text. A line goes with one record at most, and a record whose
// line is not found goes with none and is listed once with no Line, so it
// never moves the others. A record of a line that did not go to the capture
// file is listed as not captured. A matching line with no record (rules
// that changed, a record that was lost) is listed without a time. The list
// is newest first.

#include "alarms/core/AlarmJournal.h"
#include "alarms/core/AlarmMatcher.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QTime>
#include <functional>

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
    // The names and sizes of the day's files joined before the console's own
    // (AlarmDayFilesBefore) when the day was read: while they stay so,
    // captureFirstLine holds.
    QString filesBefore;
    QString error; // the capture file or the record could not be read
};

QString AlarmDayFilesBefore(const QString &programFolder, const QDate &date);

// The rows for the bytes of a capture day and that day's records.
// The matcher's guard against slow rules holds here as on live lines.
// captureFirstLine: where the day's own capture file begins in capture (-1:
// not known); lineMs: the time a line of capture arrived (ms after
// midnight, -1: not known), from the capture's times record.
QList<AlarmDayRow> AlarmDayRows(const QByteArray &capture, AlarmMatcher &matcher,
                                const QList<AlarmJournalRecord> &records,
                                qint64 captureFirstLine = -1,
                                const std::function<qint32(int line)> &lineMs = {});

AlarmDayList LoadAlarmDay(const QString &programFolder, const QDate &date, AlarmMatcher &matcher);
