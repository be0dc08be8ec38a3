#pragma once
// The day's record of alarms: when each matching line arrived, with its
// severity, one line each (CR LF) in
//   <program folder>/alarms/YYYY/MM/DD-MM-YY.ALM
// as   hh:mm:ss^Severity^<the line>^
// The capture file keeps the lines but no times; this record gives the
// alarm list of a past day its times. A line that did not go to the capture
// file (the capture switch was off) has a "-" after its time
// (hh:mm:ss-^...), so it is never paired with a captured line of the same
// text. A captured line has "@" and its line in the day's own capture file
// (from 0) after its time (hh:mm:ss@17^...), or "@" alone when that was not
// yet known (the screen was held); either way the time is the one the line
// arrived at, as the capture's times record keeps it. A record with neither
// (all records of older files) went to the capture file, or may have, and
// its time is when the console handled it. The line comes last, whole, so a "^"
// in it does not shift the fields. "Acknowledge all" writes
//   hh:mm:ss^Acknowledged^^
// which is no alarm (older readers pass over it as a damaged line); the
// alarms after the last such line are those not yet acknowledged, so the
// count survives a restart of the console on the same day. The folder is a tree of its own: a file
// beside the capture file with the same base name would be joined into the
// archive viewer's day.

#include "alarms/core/AlarmRules.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QTime>

struct AlarmJournalRecord {
    QTime time;
    AlarmSeverity severity = AlarmSeverity::Major;
    QByteArray line;
    bool captured = true; // false: the line is not in the capture file
    // Of a captured line: its line in the day's own capture file (from 0),
    // -1 when not known.
    qint64 captureLine = -1;
    // The time is the line's arrival (records with "@"); false in older
    // files, whose times were read when the line was handled.
    bool arrivalTimed = false;
};

QString AlarmJournalPath(const QString &programFolder, const QDate &date);
QByteArray EncodeAlarmJournalRecord(const AlarmJournalRecord &r);
void AppendAlarmJournalRecord(QByteArray &out, const AlarmJournalRecord &r);
// The acknowledgement line.
QByteArray EncodeAlarmJournalAcknowledgement(const QTime &time);
// The alarms after the last acknowledgement, and the most severe of them.
struct AlarmJournalUnacknowledged {
    int count = 0;
    AlarmSeverity worst = AlarmSeverity::Warning;
};
AlarmJournalUnacknowledged UnacknowledgedInAlarmJournal(const QByteArray &file);
// Every record that reads whole; damaged lines are left out.
QList<AlarmJournalRecord> DecodeAlarmJournal(const QByteArray &file);

// The day's records; a missing file is none.
QList<AlarmJournalRecord> ReadAlarmJournal(const QString &programFolder, const QDate &date,
                                           QString *error = nullptr);
