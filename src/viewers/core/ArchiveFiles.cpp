/*
 * Finds a day's archive files, loads them as one text and keeps a chosen date within the calendar.
 * OpenArchive derives the folder and base name from the date, collects the matching files in
 * sorted order and reads a single file directly, or joins several into a temporary file and reads
 * that. The helpers report failure as a text starting with the file's path and success as an empty
 * string, which OpenArchive turns into an outcome. ArchiveDate corrects its day, month and year in
 * place after each change.
 */
#include "viewers/core/ArchiveFiles.h"

#include "common/core/ArchiveLayout.h"
#include "common/core/HugePages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

const QStringList &ArchiveMonthNames()
{
    static const QStringList names = {
        QStringLiteral("Януари"),   QStringLiteral("Февруари"), QStringLiteral("Март"),
        QStringLiteral("Април"),    QStringLiteral("Май"),      QStringLiteral("Юни"),
        QStringLiteral("Юли"),      QStringLiteral("Август"),   QStringLiteral("Септември"),
        QStringLiteral("Октомври"), QStringLiteral("Ноември"),  QStringLiteral("Декември")};
    return names;
}

ArchiveTarget ArchiveTargetFor(const QString &programFolder, ArchiveKind kind, const QDate &date)
{
    ArchiveTarget t;
    if (kind == ArchiveKind::Capture) {
        t.folder = ArchiveLayout::captureFolder(programFolder, date);
        t.shownName = ArchiveLayout::captureFileName(date);
    } else {
        t.folder = ArchiveLayout::logFolder(programFolder, date);
        t.shownName = ArchiveLayout::logFileName(date);
    }
    // Only the last extension is cut, so "a.b.txt" becomes "a.b". A name without a dot stays
    // whole, since left() with -1 returns the full string.
    t.baseName = t.shownName.left(t.shownName.lastIndexOf(QLatin1Char('.')));
    return t;
}

bool ArchiveNameMatches(const QString &fileName, const QString &baseName)
{
    // An empty base is refused, as it would otherwise match names that start with a dot. For the
    // base "day1", the names "DAY1", "day1.txt" and "day1.txt.old" match, while "day10.txt" does
    // not.
    if (baseName.isEmpty() || !fileName.startsWith(baseName, Qt::CaseInsensitive))
        return false;
    // "name.*" takes the bare name too, and any extension after one dot.
    return fileName.size() == baseName.size() || fileName.at(baseName.size()) == QLatin1Char('.');
}

QStringList ArchiveMatches(const QString &folder, const QString &baseName)
{
    QDir dir(folder);
    QStringList names;
    // Hidden and system files count too. Sorting is left to the step below, and a folder that does
    // not exist simply gives an empty list.
    const QFileInfoList entries =
        dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
    for (const QFileInfo &fi : entries) {
        // A folder named like the file, or a link to one, is not a file.
        if (fi.isFile() && ArchiveNameMatches(fi.fileName(), baseName))
            names << fi.fileName();
    }
    // This order is also the order of the joined text. Names that differ only in case are settled
    // by the exact comparison, so the result does not depend on how the folder lists them.
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    QStringList paths;
    for (const QString &n : names)
        paths << dir.filePath(n);
    return paths;
}

QString JoinArchiveFiles(const QStringList &files, const QString &target)
{
    // The target is emptied on opening, and an error further on leaves it partly written; removing
    // it is the caller's job.
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return target + QStringLiteral(": ") + out.errorString();
    constexpr qint64 Chunk = 1 << 20;
    QByteArray buf(Chunk, Qt::Uninitialized);
    for (const QString &path : files) {
        QFile in(path);
        if (!in.open(QIODevice::ReadOnly))
            return path + QStringLiteral(": ") + in.errorString();
        for (;;) {
            const qint64 n = in.read(buf.data(), Chunk);
            if (n < 0)
                return path + QStringLiteral(": ") + in.errorString();
            if (n == 0)
                break;
            if (out.write(buf.constData(), n) != n)
                return target + QStringLiteral(": ") + out.errorString();
        }
    }
    // QFile buffers its writes, so a full disk may show only here, after each write has reported
    // success.
    if (!out.flush())
        return target + QStringLiteral(": ") + out.errorString();
    return {};
}

namespace
{

// Reads a whole file into bytes; an error text naming the file, or empty.
QString ReadArchiveFile(const QString &path, QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return path + QStringLiteral(": ") + f.errorString();
    // What is on the disk now; a day file still growing shows up to here.
    const qint64 size = f.size();
    // The buffer starts uninitialised, so the truncate at the end matters: if 1000 bytes were
    // expected and the file ends at 600, the unread 400 must not reach the text.
    bytes = QByteArray(size, Qt::Uninitialized);
    AdviseHugePages(bytes.data(), size_t(size));
    qint64 got = 0;
    while (got < size) {
        const qint64 n = f.read(bytes.data() + got, size - got);
        if (n < 0)
            return path + QStringLiteral(": ") + f.errorString();
        if (n == 0)
            break; // cut short meanwhile
        got += n;
    }
    bytes.truncate(got);
    return {};
}

} // namespace

ArchiveOpenResult OpenArchive(const QString &programFolder, ArchiveKind kind, const QDate &date,
                              const std::function<void(const QString &)> &setLabel)
{
    ArchiveOpenResult r;
    const ArchiveTarget t = ArchiveTargetFor(programFolder, kind, date);
    const QStringList files = ArchiveMatches(t.folder, t.baseName);
    if (files.isEmpty()) {
        r.outcome = ArchiveOpenResult::NoFile;
        r.label = QStringLiteral("No Archive File");
        return r;
    }
    r.label = QStringLiteral("Opening File.");
    if (setLabel)
        setLabel(r.label);
    QString err;
    if (files.size() == 1) {
        // One file is its own join: read it where it lies, without a copy.
        err = ReadArchiveFile(files.first(), r.text);
    } else {
        const QString tmp = programFolder + QStringLiteral("/arch.tmp");
        err = JoinArchiveFiles(files, tmp);
        if (err.isEmpty())
            err = ReadArchiveFile(tmp, r.text);
        // Runs after a failed join or read as well, so a partial file does not stay behind.
        QFile::remove(tmp);
    }
    if (!err.isEmpty()) {
        r.outcome = ArchiveOpenResult::Failed;
        // A read that failed midway may have left bytes here, and a failed result carries none.
        r.text.clear();
        r.error = QStringLiteral("Cannot open file ") + err;
        return r;
    }
    r.outcome = ArchiveOpenResult::Opened;
    r.label = QStringLiteral("Open File - ") + t.shownName;
    // The offset is where the day's main capture file starts in the joined text: after a 300-byte
    // file sorted before it, the offset is 300. Sizes are asked for again after the reading and a
    // file may have grown since, hence the cap at the text's length. If no name equals the shown
    // one exactly, the offset keeps its initial value.
    if (kind == ArchiveKind::Capture) {
        qint64 at = 0;
        for (const QString &f : files) {
            const QFileInfo fi(f);
            if (fi.fileName() == t.shownName) {
                r.captureOffset = std::min<qint64>(at, r.text.size());
                break;
            }
            at += fi.size();
        }
    }
    return r;
}

int ArchiveDate::monthLength(int month, int year)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 31;
    // By this rule 2024 and 2000 are leap years and 2100 is not. A month outside 1 to 12 has
    // already returned 31, so the table index stays in range.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

void ArchiveDate::SpinEditDChange()
{
    // Overshooting carries into the next month: 31 April becomes 1 May, and 32 December becomes 1
    // January of the next year, except in the last year, where the date stays at the 31st.
    if (day > monthLength(month, year)) {
        // One step past the last day of December 2099 has nowhere to go.
        if (month == 12 && year == LastYear) {
            day = 31;
            return;
        }
        day = 1;
        if (++month > 12) {
            month = 1;
            ++year;
        }
    }
    if (day == 0) {
        if (month == 1 && year == FirstYear) {
            day = 1;
            return;
        }
        // The month steps back before its length is asked for, so day 0 of March 2024 becomes 29
        // February. Day 0 of January in the first year has already been put back to 1.
        if (--month < 1) {
            month = 12;
            --year;
        }
        day = monthLength(month, year);
    }
}

void ArchiveDate::ComboBoxMClick()
{
    // A newly picked month shortens the day instead of carrying it over: the 31st with April
    // chosen becomes the 30th, and the month stays as picked.
    const int len = monthLength(month, year);
    if (day > len)
        day = len;
}
