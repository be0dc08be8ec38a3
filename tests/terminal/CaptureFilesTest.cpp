/*
 * Runs CaptureFiles in a temporary folder under a clock set by hand and reads back the files it
 * writes. The clock decides the file names and the stamps of the log lines, so a test moves it and
 * calls checkDate() to make the files change. Captures go by day and logs by month, and a file
 * opened again is continued. Calls that can fail return an error text, which is empty on success.
 */
#include "terminal/core/CaptureFiles.h"
#include "common/core/ArchiveLayout.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

// The marker keeps a file that cannot be opened apart from an empty one in a comparison.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The folder is deleted with this object, and CaptureFiles follows later changes of the clock, so
// declare a CaptureFiles after its Files to have it destroyed first.
struct Files {
    QTemporaryDir dir;
    ManualClock clock{QDateTime(QDate(2007, 3, 5), QTime(8, 30, 7))};
    QString at(const QString &rel) const { return dir.path() + "/" + rel; }
};

} // namespace

TEST(CaptureFiles, NamesForADate)
{
    struct Case {
        QDate date;
        const char *capture;
        const char *log;
    };
    // Folders carry the year in four digits and file names in two, padded with zeros: 31 December
    // 2000 gives 2000/12/31-12-00.CAP. The log name has no day, so all days of a month share one
    // file.
    const QList<Case> cases = {
        {QDate(2007, 3, 5), "/p/archive/2007/03/05-03-07.CAP", "/p/logarch/2007/03-07.LOG"},
        {QDate(2000, 12, 31), "/p/archive/2000/12/31-12-00.CAP", "/p/logarch/2000/12-00.LOG"},
        {QDate(2099, 1, 1), "/p/archive/2099/01/01-01-99.CAP", "/p/logarch/2099/01-99.LOG"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ArchiveLayout::captureFolder("/p", c.date) + "/" +
                      ArchiveLayout::captureFileName(c.date),
                  QString::fromLatin1(c.capture));
        EXPECT_EQ(ArchiveLayout::logFolder("/p", c.date) + "/" + ArchiveLayout::logFileName(c.date),
                  QString::fromLatin1(c.log));
    }
}

TEST(CaptureFiles, StartCreatesFoldersAndRestartAppends)
{
    Files t;
    {
        // The root has a trailing slash here and none for the second object below, yet both must
        // reach the same files. The inner block ends this object before the second one opens them.
        CaptureFiles files(t.dir.path() + "/", t.clock);
        QStringList status;
        QObject::connect(&files, &CaptureFiles::statusChanged,
                         [&](const QString &s) { status << s; });
        EXPECT_EQ(files.switchOnForToday(), QString());
        EXPECT_EQ(files.capturePath(), t.at("archive/2007/03/05-03-07.CAP"));
        EXPECT_EQ(files.logPath(), t.at("logarch/2007/03-07.LOG"));
        EXPECT_TRUE(QFile::exists(files.capturePath()));
        EXPECT_TRUE(QFile::exists(files.logPath()));
        EXPECT_EQ(files.statusText(), QStringLiteral("File Open 05-03-07.CAP"));
        // Opening the two files raises one status signal, and it names the capture file only.
        EXPECT_EQ(status, QStringList{"File Open 05-03-07.CAP"});
        EXPECT_EQ(files.captureDate(), QDate(2007, 3, 5));
        EXPECT_EQ(files.writeCapture("first\r\n"), QString());
        EXPECT_EQ(files.writeLog("force ext nr 2345 oos.Telephone 2345"), QString());
        // Log lines are on disk at once.
        EXPECT_EQ(readFile(files.logPath()),
                  QByteArray("05-03-07 08:30:07 force ext nr 2345 oos.Telephone 2345\r\n"));
    }
    t.clock.set(QDateTime(QDate(2007, 3, 5), QTime(17, 0, 0)));
    CaptureFiles again(t.dir.path(), t.clock);
    EXPECT_EQ(again.switchOnForToday(), QString());
    EXPECT_EQ(again.writeCapture("second\r\n"), QString());
    again.writeLog("y.");
    // The second object is still open, so what it wrote must already be visible to another reader.
    EXPECT_EQ(readFile(t.at("archive/2007/03/05-03-07.CAP")), QByteArray("first\r\nsecond\r\n"));
    EXPECT_EQ(readFile(t.at("logarch/2007/03-07.LOG")),
              QByteArray("05-03-07 08:30:07 force ext nr 2345 oos.Telephone 2345\r\n"
                         "05-03-07 17:00:00 y.\r\n"));
}

TEST(CaptureFiles, RollOverAtDayAndMonthAndYear)
{
    Files t;
    t.clock.set(QDateTime(QDate(2007, 12, 30), QTime(23, 0)));
    CaptureFiles files(t.dir.path(), t.clock);
    files.switchOnForToday();
    files.writeCapture("30th\r\n");

    // A new day in the same month: only the capture file moves.
    t.clock.set(QDateTime(QDate(2007, 12, 31), QTime(0, 0, 1)));
    // The files move in checkDate(), which is why it is called after each clock change and before
    // the next write.
    EXPECT_EQ(files.checkDate(), QString());
    EXPECT_EQ(files.capturePath(), t.at("archive/2007/12/31-12-07.CAP"));
    EXPECT_EQ(files.logPath(), t.at("logarch/2007/12-07.LOG"));
    files.writeCapture("31st\r\n");
    files.writeLog("december");

    // Day, month and year change together, so the log moves as well and both files go into folders
    // that do not exist yet.
    t.clock.set(QDateTime(QDate(2008, 1, 1), QTime(0, 1)));
    EXPECT_EQ(files.checkDate(), QString());
    EXPECT_EQ(files.captureDate(), QDate(2008, 1, 1));
    EXPECT_EQ(files.capturePath(), t.at("archive/2008/01/01-01-08.CAP"));
    EXPECT_EQ(files.logPath(), t.at("logarch/2008/01-08.LOG"));
    EXPECT_EQ(files.statusText(), QStringLiteral("File Open 01-01-08.CAP"));
    files.writeCapture("new year\r\n");
    files.writeLog("january");

    // Each file holds only the lines written while it was current: nothing was carried over or cut
    // off by a change.
    EXPECT_EQ(readFile(t.at("archive/2007/12/30-12-07.CAP")), QByteArray("30th\r\n"));
    EXPECT_EQ(readFile(t.at("archive/2007/12/31-12-07.CAP")), QByteArray("31st\r\n"));
    EXPECT_EQ(readFile(t.at("archive/2008/01/01-01-08.CAP")), QByteArray("new year\r\n"));
    EXPECT_EQ(readFile(t.at("logarch/2007/12-07.LOG")),
              QByteArray("31-12-07 00:00:01 december\r\n"));
    EXPECT_EQ(readFile(t.at("logarch/2008/01-08.LOG")),
              QByteArray("01-01-08 00:01:00 january\r\n"));

    // Exactly a year without traffic still moves both files.
    t.clock.set(QDateTime(QDate(2009, 1, 1), QTime(9, 0)));
    // Day and month equal those of the open files, so a comparison that left out the year would
    // see no change and keep writing to 2008.
    files.checkDate();
    EXPECT_EQ(files.capturePath(), t.at("archive/2009/01/01-01-09.CAP"));
    EXPECT_EQ(files.logPath(), t.at("logarch/2009/01-09.LOG"));
}

TEST(CaptureFiles, SwitchOffAndOnSameDayContinuesBothFiles)
{
    Files t;
    CaptureFiles files(t.dir.path(), t.clock);
    QList<int> words;
    // Collects the word handed over at each click: 1 for on and 0 for off, hence 1, 0, 1 at the
    // end.
    auto word5 = [&](quint16 w) { words << w; };
    EXPECT_EQ(files.CheckBox3Click(true, word5), QString());
    files.writeCapture("a\r\n");
    files.writeLog("one");
    EXPECT_EQ(files.CheckBox3Click(false, word5), QString());
    EXPECT_EQ(files.statusText(), QStringLiteral("File Closed"));
    EXPECT_FALSE(files.captureOpen());
    EXPECT_FALSE(files.logOpen());
    // Nothing is written while off, and the date check does nothing.
    EXPECT_EQ(files.writeCapture("lost\r\n"), QString());
    // Writing while off is no error: the text is dropped and the result is empty.
    EXPECT_EQ(files.writeLog("lost"), QString());
    t.clock.set(QDateTime(QDate(2007, 3, 5), QTime(9, 0)));
    // The date check must not open the files again behind the user's back while capture is off.
    EXPECT_EQ(files.checkDate(), QString());
    EXPECT_FALSE(files.captureOpen());
    EXPECT_EQ(files.CheckBox3Click(true, word5), QString());
    files.writeCapture("b\r\n");
    files.writeLog("two");
    EXPECT_EQ(words, (QList<int>{1, 0, 1}));
    EXPECT_EQ(files.statusText(), QStringLiteral("File Open 05-03-07.CAP"));
    EXPECT_EQ(readFile(t.at("archive/2007/03/05-03-07.CAP")), QByteArray("a\r\nb\r\n"));
    EXPECT_EQ(readFile(t.at("logarch/2007/03-07.LOG")),
              QByteArray("05-03-07 08:30:07 one\r\n05-03-07 09:00:00 two\r\n"));
}

TEST(CaptureFiles, ErrorsNameTheFileAndTheCause)
{
    Files t;
    // The log tree's year folder is a file: the folder cannot be made.
    QDir(t.dir.path()).mkpath("logarch");
    // A plain file in the folder's place makes its creation fail even for root, whom missing
    // permissions would not stop.
    QFile blocker(t.at("logarch/2007"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    CaptureFiles files(t.dir.path(), t.clock);
    const QString err = files.switchOnForToday();
    EXPECT_TRUE(err.startsWith(t.at("logarch/2007") + ": ")) << err.toStdString();
    // Longer than the path with its colon and blank, so a cause must follow; its wording is left
    // open.
    EXPECT_GT(err.size(), t.at("logarch/2007: ").size()) << err.toStdString();
    EXPECT_TRUE(files.captureOpen()); // the capture file itself is fine

    // A capture file on a full disk: the write fails and says why.
    Files u;
    QDir(u.dir.path()).mkpath("archive/2007/03");
    // /dev/full can be opened but refuses every write for lack of space. Switching on therefore
    // succeeds, and the error can only come from the write.
    ASSERT_TRUE(QFile::link("/dev/full", u.at("archive/2007/03/05-03-07.CAP")));
    CaptureFiles full(u.dir.path(), u.clock);
    EXPECT_EQ(full.switchOnForToday(), QString());
    // The device reports the error when the bytes reach it, so writeCapture() cannot leave them in
    // a buffer and still return the cause.
    const QString err2 = full.writeCapture("line\r\n");
    EXPECT_TRUE(err2.startsWith(u.at("archive/2007/03/05-03-07.CAP") + ": ")) << err2.toStdString();
    EXPECT_TRUE(err2.contains("space")) << err2.toStdString();
}
