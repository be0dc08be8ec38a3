/*
 * Checks how a day's capture or a month's log is found in the archive folders and read back, and
 * how a picked date is corrected. The file tests build a throwaway program folder, open it by kind
 * and date, and look at the outcome, label, text and leftovers. A single match is read in place,
 * while several are joined through arch.tmp in the program folder, which must be gone afterwards.
 * The date tests touch no files: they set a date, run one handler and compare.
 */
#include "TestFiles.h"

#include "terminal/core/CaptureFiles.h"
#include "viewers/core/ArchiveFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

struct Program {
    QTemporaryDir dir;
    QString folder() const { return dir.path(); }
    QString day(const char *rel) const { return dir.path() + "/archive/" + rel; }
    // Progress labels arrive through the callback while the file is being opened; the final label
    // is part of the result. With a null list the progress labels are dropped.
    ArchiveOpenResult open(ArchiveKind kind, const QDate &d, QStringList *labels = nullptr)
    {
        return OpenArchive(folder(), kind, d, [labels](const QString &l) {
            if (labels)
                *labels << l;
        });
    }
    bool tmpLeft() const { return QFile::exists(dir.path() + "/arch.tmp"); }
};

} // namespace

TEST(ArchiveFiles, NoFileForTheDate)
{
    Program p;
    QStringList labels;
    const ArchiveOpenResult r = p.open(ArchiveKind::Capture, QDate(2007, 3, 6), &labels);
    EXPECT_EQ(r.outcome, ArchiveOpenResult::NoFile);
    EXPECT_EQ(r.label, QStringLiteral("No Archive File"));
    // The search comes before the "Opening File." label, so a date without a file reports no
    // progress at all.
    EXPECT_TRUE(labels.isEmpty());
}

TEST(ArchiveFiles, CaptureOfADayAsTheTerminalWritesIt)
{
    Program p;
    // Written by the capture side itself, and still open for appending.
    ManualClock clock(QDateTime(QDate(2007, 3, 5), QTime(10, 0)));
    CaptureFiles writer(p.folder(), clock);
    // An empty string means success here; otherwise the returned text would show in the failure
    // message.
    ASSERT_EQ(writer.switchOnForToday(), QString());
    ASSERT_EQ(writer.writeCapture("first line\r\nsecond line\r\n"), QString());
    QStringList labels;
    ArchiveOpenResult r = p.open(ArchiveKind::Capture, QDate(2007, 3, 5), &labels);
    EXPECT_EQ(r.outcome, ArchiveOpenResult::Opened);
    EXPECT_EQ(labels, QStringList{"Opening File."});
    // The file name is day, month and two-digit year, each with two digits, so 5 March 2007
    // becomes 05-03-07.
    EXPECT_EQ(r.label, QStringLiteral("Open File - 05-03-07.CAP"));
    EXPECT_EQ(r.text, QByteArray("first line\r\nsecond line\r\n"));
    EXPECT_FALSE(p.tmpLeft());
    // More arrives while the file stays open; opening again shows it.
    ASSERT_EQ(writer.writeCapture("third\r\n"), QString());
    // Each opening reads the file afresh, so the third line shows although the writer has never
    // closed the file.
    r = p.open(ArchiveKind::Capture, QDate(2007, 3, 5));
    EXPECT_EQ(r.text, QByteArray("first line\r\nsecond line\r\nthird\r\n"));
    EXPECT_TRUE(writer.captureOpen());
    EXPECT_FALSE(p.tmpLeft());
}

TEST(ArchiveFiles, MonthLogFromAnyDay)
{
    Program p;
    // Log files are named by month and year alone, so the first, a middle and the last day must
    // all lead to this one.
    WriteFile(p.folder() + "/logarch/2007/03-07.LOG",
              "05-03-07 10:00:00 force ext nr 2345 oos.\r\n");
    for (int day : {1, 17, 31}) {
        const ArchiveOpenResult r = p.open(ArchiveKind::Log, QDate(2007, 3, day));
        EXPECT_EQ(r.outcome, ArchiveOpenResult::Opened) << day;
        EXPECT_EQ(r.label, QStringLiteral("Open File - 03-07.LOG"));
    }
}

TEST(ArchiveFiles, JoinsEveryMatchByteExactInNameOrder)
{
    Program p;
    static const char capBytes[] = "CAP part\r\n\x1a after EOF mark \0 after NUL\r\n";
    // The size is given because a QByteArray made from a plain C string would stop at the NUL
    // inside. One is taken off for the NUL that ends the literal.
    const QByteArray cap(capBytes, sizeof capBytes - 1); // 40 bytes, the NUL kept
    const QByteArray bak("BAK part\x00\x1a\r\n", 12);
    WriteFile(p.day("2007/03/05-03-07.CAP"), cap);
    WriteFile(p.day("2007/03/05-03-07.bak"), bak);
    WriteFile(p.day("2007/03/05-03-07"), "bare\r\n");
    // Not matches: another day, a longer name, and a folder named like a file.
    WriteFile(p.day("2007/03/05-03-070.CAP"), "no");
    WriteFile(p.day("2007/03/15-03-07.CAP"), "no");
    // This folder has a name that would match, so leaving it out takes a check of the entry's
    // type.
    QDir().mkpath(p.day("2007/03/05-03-07.DIR"));
    // The order ignores case: "bak" comes before "CAP", whereas by byte value the capital C would
    // come first. The bare name precedes both.
    EXPECT_EQ(ArchiveMatches(p.day("2007/03"), "05-03-07"),
              QStringList({p.day("2007/03/05-03-07"), p.day("2007/03/05-03-07.bak"),
                           p.day("2007/03/05-03-07.CAP")}));
    const ArchiveOpenResult r = p.open(ArchiveKind::Capture, QDate(2007, 3, 5));
    ASSERT_EQ(r.outcome, ArchiveOpenResult::Opened);
    // The parts follow each other with nothing added between them, and neither a NUL nor a 0x1A
    // byte ends the copying early.
    EXPECT_EQ(r.text, QByteArray("bare\r\n") + bak + cap);
    EXPECT_FALSE(p.tmpLeft());
}

TEST(ArchiveFiles, AFolderAloneIsNoFile)
{
    Program p;
    QDir().mkpath(p.day("2007/03/05-03-07.CAP"));
    // A folder is no match even when it is the only entry, so the outcome is NoFile and not
    // Failed.
    EXPECT_EQ(p.open(ArchiveKind::Capture, QDate(2007, 3, 5)).outcome, ArchiveOpenResult::NoFile);
}

TEST(ArchiveFiles, UnreadableMatchIsReported)
{
    // Permission bits do not stop root, so the file below would open and there would be no failure
    // to see.
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    Program p;
    WriteFile(p.day("2007/03/05-03-07.CAP"), "secret");
    // With write permission only, the file is still found by name but cannot be opened for
    // reading.
    QFile::setPermissions(p.day("2007/03/05-03-07.CAP"), QFile::WriteOwner);
    QStringList labels;
    const ArchiveOpenResult r = p.open(ArchiveKind::Capture, QDate(2007, 3, 5), &labels);
    EXPECT_EQ(r.outcome, ArchiveOpenResult::Failed);
    // On failure the label stays at the progress text; the reason is in the error, of which just
    // the beginning is compared.
    EXPECT_EQ(r.label, QStringLiteral("Opening File."));
    EXPECT_TRUE(r.error.startsWith("Cannot open file " + p.day("2007/03/05-03-07.CAP")))
        << r.error.toStdString();
    EXPECT_FALSE(p.tmpLeft());
}

TEST(ArchiveFiles, TemporaryFileThatCannotBeWritten)
{
    Program p;
    WriteFile(p.day("2007/03/05-03-07.CAP"), "day\r\n");
    // Something else already holds the name arch.tmp.
    QDir().mkpath(p.folder() + "/arch.tmp");
    // One file needs no join: it is read where it lies.
    ArchiveOpenResult r = p.open(ArchiveKind::Capture, QDate(2007, 3, 5));
    EXPECT_EQ(r.outcome, ArchiveOpenResult::Opened);
    EXPECT_EQ(r.text, QByteArray("day\r\n"));
    // Two must be joined, and the join has nowhere to go.
    WriteFile(p.day("2007/03/05-03-07.BAK"), "old\r\n");
    // The .BAK file makes a second match, so this opening needs arch.tmp, and a folder of that
    // name cannot be opened for writing.
    r = p.open(ArchiveKind::Capture, QDate(2007, 3, 5));
    EXPECT_EQ(r.outcome, ArchiveOpenResult::Failed);
    EXPECT_EQ(r.label, QStringLiteral("Opening File."));
    EXPECT_TRUE(r.error.startsWith("Cannot open file " + p.folder() + "/arch.tmp"))
        << r.error.toStdString();
    // A failed join hands back no part of the text, not even that of the files it could read.
    EXPECT_TRUE(r.text.isEmpty());
}

// A name matches if it is the date alone or the date followed by a dot and anything, even nothing
// or a double extension. "05-03-070" fails because a digit follows where the dot should be.
TEST(ArchiveFiles, NameMatching)
{
    struct Case {
        const char *name;
        bool matches;
    };
    for (const Case &c :
         {Case{"05-03-07.CAP", true}, Case{"05-03-07.cap", true}, Case{"05-03-07", true},
          Case{"05-03-07.", true}, Case{"05-03-07.CAP.BAK", true}, Case{"05-03-070", false},
          Case{"x05-03-07.CAP", false}, Case{"05-03-0", false}, Case{"", false}})
        EXPECT_EQ(ArchiveNameMatches(c.name, "05-03-07"), c.matches) << c.name;
}

TEST(ArchiveDate, Rules)
{
    struct Case {
        const char *what;
        // The date as the control leaves it before its handler runs, so the day may be 0 or one
        // past the month's end.
        ArchiveDate before;
        char handler; // D day, M month, Y year
        ArchiveDate after;
    };
    // The handler decides what an impossible day means. 31 April becomes 30 April after a change
    // of month, but 1 May after a step of the day. Month and year changes cut the day to the
    // month's length; day steps carry into the next or previous month and year, except at the ends
    // of 2000 to 2099, where the date stays.
    const QList<Case> cases = {
        {"31 into a 30-day month", {31, 4, 2007}, 'M', {30, 4, 2007}},
        {"29 Feb 2004 to 2005", {29, 2, 2005}, 'Y', {28, 2, 2005}},
        {"29 Feb in 2000 (leap)", {29, 2, 2000}, 'Y', {29, 2, 2000}},
        {"29 Feb 2096 (leap)", {29, 2, 2096}, 'Y', {29, 2, 2096}},
        {"up from 31 Dec 2006", {32, 12, 2006}, 'D', {1, 1, 2007}},
        {"up from 30 Apr", {31, 4, 2007}, 'D', {1, 5, 2007}},
        {"up from 28 Feb 2007", {29, 2, 2007}, 'D', {1, 3, 2007}},
        {"up to 29 Feb 2004", {29, 2, 2004}, 'D', {29, 2, 2004}},
        {"down from 1 Mar 2004", {0, 3, 2004}, 'D', {29, 2, 2004}},
        {"down from 1 Mar 2007", {0, 3, 2007}, 'D', {28, 2, 2007}},
        {"down from 1 Jan 2007", {0, 1, 2007}, 'D', {31, 12, 2006}},
        {"up from 31 Dec 2099 stays", {32, 12, 2099}, 'D', {31, 12, 2099}},
        {"down from 1 Jan 2000 stays", {0, 1, 2000}, 'D', {1, 1, 2000}},
    };
    for (const Case &c : cases) {
        // The handlers correct the date in place, so they work on a copy and the table stays as
        // written.
        ArchiveDate d = c.before;
        if (c.handler == 'D')
            d.SpinEditDChange();
        else if (c.handler == 'M')
            d.ComboBoxMClick();
        else
            d.SpinEditYChange();
        EXPECT_EQ(d, c.after) << c.what << ": " << d.day << "." << d.month << "." << d.year;
    }
}

TEST(ArchiveFiles, MonthNames)
{
    EXPECT_EQ(ArchiveMonthNames().size(), 12);
    EXPECT_EQ(ArchiveMonthNames().first(), QStringLiteral("Януари"));
    // The list counts from 0, so month 9 is at index 8.
    EXPECT_EQ(ArchiveMonthNames()[8], QStringLiteral("Септември"));
    EXPECT_EQ(ArchiveMonthNames().last(), QStringLiteral("Декември"));
}

TEST(ArchiveDate, MonthLengths)
{
    EXPECT_EQ(ArchiveDate::monthLength(2, 2000), 29); // divisible by 400
    // 2100 lies beyond the last date the day handler allows, but the length rule must hold for it
    // all the same.
    EXPECT_EQ(ArchiveDate::monthLength(2, 2100), 28); // by 100, not 400
    EXPECT_EQ(ArchiveDate::monthLength(2, 2004), 29);
    EXPECT_EQ(ArchiveDate::monthLength(2, 2007), 28);
    EXPECT_EQ(ArchiveDate::monthLength(4, 2007), 30);
    EXPECT_EQ(ArchiveDate::monthLength(12, 2007), 31);
}
