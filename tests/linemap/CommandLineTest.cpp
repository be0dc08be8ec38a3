// Runs the real linemap program the way a script would.
#include "DataDir.h"
#include "XlsxReader.h"
#include "linemap/core/RcLine.h"
#include "linemap/core/ServiceFiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{

// status stays -1 and both texts stay empty when the program could not start, crashed or ran past
// the time limit. A check for 0, 1 or 2 then fails, and the tests that only want a non-zero status
// also look for words in err.
struct ProgramRun {
    int status = -1;
    QString out, err;
};

ProgramRun Linemap(const QStringList &args)
{
    QProcess p;
    // The arguments go to the program as a list, without a shell, so a path with blanks stays one
    // argument.
    p.start(QStringLiteral(LINEMAP_BIN), args);
    ProgramRun r;
    // waitForFinished() is false for a failed start as well as after 60 seconds. The exit status
    // is checked too, because exitCode() means nothing after a crash.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit)
        return r;
    r.status = p.exitCode();
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

QString Sample()
{
    return DataDir() + "/sample.rc";
}

// A file that cannot be opened reads as empty, just like a file of no bytes. That is why the first
// test asserts that the good cos.dat holds something before comparing with it.
QByteArray ReadAll(const QString &fileName)
{
    QFile f(fileName);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Hidden entries are listed too, so a leftover temporary file with a leading dot would show up.
QStringList Entries(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

// The first run puts a good cos.dat into the folder; the second aims at the same folder with a
// file whose lines can no longer be read by column. The second must fail, say why, and leave the
// first result byte for byte.
TEST(LinemapCommandLine, AnRcFileThatGivesNoEntryKeepsTheGoodCosDat)
{
    QTemporaryDir dir;
    ASSERT_EQ(Linemap({"--cos", dir.path(), Sample()}).status, 0);
    const QByteArray good = ReadAll(dir.filePath("cos.dat"));
    ASSERT_FALSE(good.isEmpty());
    const QString tabbed = dir.filePath("tabbed.rc");
    {
        // The inner block closes the file at its end, which writes out the buffered bytes before
        // the program is started on it.
        QFile f(tabbed);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // An editor's "tabify": runs of blanks become one TAB each.
        f.write(QString::fromLatin1(ReadAll(Sample()))
                    .replace(QRegularExpression(" {2,}"), "\t")
                    .toLatin1());
    }
    const ProgramRun r = Linemap({"--cos", dir.path(), tabbed});
    EXPECT_NE(r.status, 0);
    EXPECT_TRUE(r.err.contains("its blanks are TABs")) << r.err.toStdString();
    EXPECT_EQ(ReadAll(dir.filePath("cos.dat")), good);
}

TEST(LinemapCommandLine, AnRcFileSomeOfWhoseLinesHoldTabsKeepsTheGoodCosDat)
{
    // Every other line tabified: a cos.dat of half the extensions would
    // replace the good one.
    QTemporaryDir dir;
    ASSERT_EQ(Linemap({"--cos", dir.path(), Sample()}).status, 0);
    const QByteArray good = ReadAll(dir.filePath("cos.dat"));
    QList<QByteArray> lines = linemap::SplitLines(ReadAll(Sample()));
    int tabified = 0;
    for (qsizetype i = 0; i < lines.size(); i += 2) {
        const QByteArray before = lines[i];
        lines[i] =
            QString::fromLatin1(lines[i]).replace(QRegularExpression(" {2,}"), "\t").toLatin1();
        // A line counts only if the replacement changed it and it gave a cos.dat entry before;
        // headings and other lines without an entry do not count.
        tabified += lines[i] != before && linemap::CosDatLine(before) ? 1 : 0;
    }
    // Guards the test itself: if the sample hardly lost any entries this way, the refusal below
    // would prove little.
    ASSERT_GT(tabified, 10);
    const QString half = dir.filePath("half.rc");
    {
        QFile f(half);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // join() puts CR LF between the lines and none after the last, which still counts as a
        // line when the file is split again.
        f.write(lines.join("\r\n"));
    }
    const ProgramRun r = Linemap({"--cos", dir.path(), half});
    EXPECT_NE(r.status, 0);
    EXPECT_TRUE(r.err.contains("lines of the RC file hold TABs")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("kept as it was")) << r.err.toStdString();
    EXPECT_EQ(ReadAll(dir.filePath("cos.dat")), good);
    // The window's save alike.
    QString error;
    // The same lines go straight to the library function, without the program in between; the
    // folder still holds the good cos.dat, so this call has to refuse as well.
    EXPECT_FALSE(linemap::WriteCosDat(dir.path(), lines, "ALC/16", error));
    EXPECT_TRUE(error.contains("lines of the RC file hold TABs")) << error.toStdString();
    EXPECT_EQ(ReadAll(dir.filePath("cos.dat")), good);
}

TEST(LinemapCommandLine, WritesEachKindOfFile)
{
    QTemporaryDir dir;
    ProgramRun r = Linemap({"--cos", dir.path(), Sample()});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(ReadAll(dir.filePath("cos.dat")), ReadAll(DataDir() + "/cos.dat"));

    r = Linemap({"--xlsx", dir.filePath("list.xlsx"), Sample()});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    const XlsxSheet s = ReadXlsx(dir.filePath("list.xlsx"));
    ASSERT_TRUE(s.ok) << s.error.toStdString();
    EXPECT_EQ(s.rowCount, 1 + 262); // the selected ALC/16 lines of the sample

    // The runs above name no type and work on ALC/16. A row count that differs from the first
    // workbook's shows that --type really changes the selection.
    r = Linemap({"--type", "DLC/16", "--xlsx", dir.filePath("dlc.xlsx"), Sample()});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    const XlsxSheet dlc = ReadXlsx(dir.filePath("dlc.xlsx"));
    ASSERT_TRUE(dlc.ok);
    EXPECT_GT(dlc.rowCount, 1);
    EXPECT_NE(dlc.rowCount, s.rowCount);

    r = Linemap({"--text", dir.filePath("copy.txt"), Sample()});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(ReadAll(dir.filePath("copy.txt")), ReadAll(Sample())); // the sample is CR LF
}

TEST(LinemapCommandLine, ErrorsNameTheFileAndTheReason)
{
    QTemporaryDir dir;
    const QString missingRc = dir.filePath("missing.rc");
    // An empty ordinary file that some cases use as if it were a folder: a path below it, such as
    // plain/cos.dat, makes the system answer "Not a directory".
    const QString plain = dir.filePath("plain");
    {
        QFile f(plain);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    struct Case {
        const char *name;
        QStringList args;
        QString file;   // named in the message
        QString reason; // the system's words
    } cases[] = {
        {"missing RC file",
         {"--cos", dir.path(), missingRc},
         missingRc,
         "No such file or directory"},
        {"missing RC file, workbook",
         {"--xlsx", dir.filePath("a.xlsx"), missingRc},
         missingRc,
         "No such file or directory"},
        {"cos.dat into a file", {"--cos", plain, Sample()}, plain + "/cos.dat", "Not a directory"},
        {"cos.dat into a missing folder",
         {"--cos", dir.filePath("none"), Sample()},
         dir.filePath("none/cos.dat"),
         "No such file or directory"},
        {"workbook in a missing folder",
         {"--xlsx", dir.filePath("none/a.xlsx"), Sample()},
         dir.filePath("none/a.xlsx"),
         "No such file or directory"},
        {"text copy under a file",
         {"--text", plain + "/a.txt", Sample()},
         plain + "/a.txt",
         "Not a directory"},
    };
    for (const Case &c : cases) {
        const ProgramRun r = Linemap(c.args);
        EXPECT_EQ(r.status, 1) << c.name;
        // One line end means one message: the failure is reported once, with nothing added by a
        // caller further up.
        EXPECT_EQ(r.err.count('\n'), 1) << c.name << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.file)) << c.name << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.reason)) << c.name << ": " << r.err.toStdString();
        // The cases share one folder, which must hold only the file made above after each of them:
        // no half-written target, no temporary file and no folder created on the way.
        EXPECT_EQ(Entries(dir.path()), QStringList{"plain"}) << c.name;
    }
}

TEST(LinemapCommandLine, HelpAndMisuse)
{
    ProgramRun r = Linemap({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.contains("--xlsx FILE RCFILE"));
    EXPECT_TRUE(r.out.contains("--cos DIR RCFILE"));
    EXPECT_TRUE(r.out.contains("--text FILE RCFILE"));

    // Each list is wrong in its own way: no RC file, an option without its value, two outputs at
    // once, an unknown option, two RC files.
    const QStringList misuse[] = {
        {"--cos", "/tmp"},
        {"--cos"},
        {"--xlsx", "a.xlsx", "--cos", "/tmp", "x.rc"},
        {"--bogus", "x.rc"},
        {"a.rc", "b.rc", "--cos", "/tmp"},
    };
    for (const QStringList &args : misuse) {
        r = Linemap(args);
        // Misuse ends with 2, while a file that cannot be read or written ends with 1, so a script
        // can tell the two apart.
        EXPECT_EQ(r.status, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.err.startsWith("linemap: ")) << r.err.toStdString();
    }
}
