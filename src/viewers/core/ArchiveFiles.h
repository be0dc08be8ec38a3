#pragma once
// Finding and reading the capture file of a day or the log of a month.
//
// The names come from ArchiveLayout, as the capture files' writer takes
// them, so writer and reader cannot drift apart. Any file in the day's (month's) folder whose name
// is the base name, or the base name followed by "." and any extension, counts (a copy kept as
// 05-03-07.BAK is found next to 05-03-07.CAP); names are compared without regard to case, folders
// and other non-files are skipped. Several matches are joined, in case-insensitive name order, byte
// for byte into arch.tmp, which is read and removed again; a single match is read where it lies.
// The day's file may be open for appending in the terminal at the same time: only what has reached
// the disk is shown.
//
// The date pickers walk the calendar: a step past a month's last day gives
// the next month's first, a step below the 1st the previous month's last
// day; the ends of the years 2000 to 2099 hold.

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>

enum class ArchiveKind { Capture, Log };

// The twelve month names of the month picker, January first.
const QStringList &ArchiveMonthNames();

struct ArchiveTarget {
    QString folder;    // where the files lie
    QString baseName;  // "05-03-07" or "03-07"
    QString shownName; // "05-03-07.CAP" or "03-07.LOG"
};
ArchiveTarget ArchiveTargetFor(const QString &programFolder, ArchiveKind kind, const QDate &date);

// Whether a file name matches the base name with any extension.
bool ArchiveNameMatches(const QString &fileName, const QString &baseName);
// The matching regular files of a folder, full paths, in case-insensitive
// name order.
QStringList ArchiveMatches(const QString &folder, const QString &baseName);

// Joins the files byte for byte into target (replaced). Returns an error
// text naming the file and the system's message; empty on success.
QString JoinArchiveFiles(const QStringList &files, const QString &target);

struct ArchiveOpenResult {
    enum Outcome { NoFile, Failed, Opened } outcome = NoFile;
    QByteArray text; // the joined bytes when Opened
    // Where the day's own capture file (the one the console writes, whose
    // lines the times record numbers) begins in text; -1 when not opened.
    qint64 captureOffset = -1;
    QString label; // Label1 afterwards
    QString error; // when Failed
};

// "Open Archive": the label goes to "Opening File." (through setLabel) while
// the files are joined and read; arch.tmp in programFolder (used only to
// join several files) is removed after every attempt, whether it succeeded
// or not.
ArchiveOpenResult OpenArchive(const QString &programFolder, ArchiveKind kind, const QDate &date,
                              const std::function<void(const QString &)> &setLabel);

// The date of the three pickers: day 0..32 as the spin edit allows it,
// month 1..12, year 2000..2099.
struct ArchiveDate {
    int day = 1;
    int month = 1;
    int year = 2000;
    static constexpr int FirstYear = 2000, LastYear = 2099;
    static int monthLength(int month, int year);
    // The day spin edit moved to day.
    void SpinEditDChange();
    // A month chosen or the year changed: the day stays within the month.
    void ComboBoxMClick();
    void SpinEditYChange() { ComboBoxMClick(); }
    QDate toDate() const { return QDate(year, month, day); }
    bool operator==(const ArchiveDate &o) const
    {
        return day == o.day && month == o.month && year == o.year;
    }
};
