/*
 * Checks the functions that split RC text into lines and write cos.dat or a CR LF text copy,
 * called directly and not through the program. Lines come from MakeRcLine(), from literals or from
 * ReadRcFile(), go through a writer, and are read back as raw bytes, so line ends and padding
 * count. The tests that write use a temporary folder of their own, so they share no state and can
 * run in any order. The last one compares a fresh conversion with the files in the data folder.
 */
#include "DataDir.h"
#include "RcFixture.h"

#include "linemap/core/RcLine.h"
#include "linemap/core/ServiceFiles.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace linemap;

namespace
{

// The marker text keeps a missing file from passing for an empty one in a comparison.
QByteArray ReadAll(const QString &fileName)
{
    QFile f(fileName);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// ASSERT_TRUE needs a function that returns void, and on failure it leaves only this helper; the
// calling test carries on.
void WriteAll(const QString &fileName, const QByteArray &data)
{
    QFile f(fileName);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

} // namespace

// CR LF is one line end, and a lone CR or LF is one each. In "a\r\r\nb\n\n" the first CR ends "a",
// CR LF ends an empty line, LF ends "b" and the last LF ends another empty line. A line end at the
// very end of the text starts no further line.
TEST(ServiceFiles, SplitLinesLikeATextBox)
{
    struct Case {
        QByteArray text;
        QList<QByteArray> lines;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb", {"a", "b"}},
        {"a\rb\r", {"a", "b"}},
        {"\r\n", {""}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"a\n\rb", {"a", "", "b"}},
        {"a\r\r\nb\n\n", {"a", "", "b", ""}},
        {"\xC0\xC1\r\n", {"\xC0\xC1"}},
    };
    for (const auto &c : cases) {
        const std::string name = c.text.toPercentEncoding().toStdString();
        EXPECT_EQ(SplitLines(c.text), c.lines) << name;
        // A file is read in pieces; any split gives the same lines.
        for (qsizetype at = 0; at <= c.text.size(); ++at) {
            // The hard split is between CR and LF: with "a\r\nb" cut after two bytes, the second
            // piece starts with LF, which must not add an empty line. The splitter therefore has
            // to remember the CR from one feed() to the next. The first and last splits also feed
            // it an empty piece.
            QList<QByteArray> lines;
            // The view does not own its bytes, so each line is copied before it is kept.
            const auto take = [&lines](QByteArrayView line) { lines.append(line.toByteArray()); };
            LineSplitter splitter;
            splitter.feed(QByteArrayView(c.text).first(at), take);
            splitter.feed(QByteArrayView(c.text).sliced(at), take);
            // finish() hands over a last line that has no line end, such as "a", and must add
            // nothing when the text ended with one.
            splitter.finish(take);
            EXPECT_EQ(lines, c.lines) << name << " split at " << at;
        }
        QList<QByteArray> lines;
        const auto take = [&lines](QByteArrayView line) { lines.append(line.toByteArray()); };
        LineSplitter splitter;
        for (char ch : c.text)
            splitter.feed(QByteArrayView(&ch, 1), take);
        splitter.finish(take);
        EXPECT_EQ(lines, c.lines) << name << " byte by byte";
    }
}

TEST(ServiceFiles, CosDatIsSortedWithCrLfAfterEveryLine)
{
    QTemporaryDir dir;
    RcFields e7, e345, e12, other;
    e7.ext = "   7";
    e7.lid = "01";
    e345.ext = " 345";
    e345.lid = "45";
    e12.ext = "  12";
    e12.pem = "2";
    e12.lid = "0A";
    other.type = "DLC/16";
    const QList<QByteArray> rc{MakeRcLine(e7), MakeRcLine(e345), MakeRcLine(other),
                               MakeRcLine(e12)};
    QString error, path;
    ASSERT_TRUE(WriteCosDat(dir.path(), rc, "ALC/16", error, &path)) << error.toStdString();
    EXPECT_EQ(path, QDir(dir.path()).filePath("cos.dat"));
    // The lines went in as 7, 345, 12 and come out by extension, with blanks padded to zeros: "
    // 12" with LID 0A becomes 0012 and a value ending in 0A. The DLC/16 line is left out.
    EXPECT_EQ(ReadAll(path), "0007\t2301\r\n0012\t240A\r\n0345\t2345\r\n");
    // Hidden files are listed as well, so a temporary file left by the writer would fail here.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"cos.dat"});

    // No line gives an entry (no line of the card type; blanks saved as
    // TABs; UTF-16 text): the good cos.dat is kept, and the refusal says why.
    const QByteArray good = ReadAll(path);
    QList<QByteArray> tabbed, utf16;
    for (const QByteArray &line : rc) {
        // An editor's "tabify": runs of blanks become one TAB each.
        tabbed << QString::fromLatin1(line).replace(QRegularExpression(" {2,}"), "\t").toLatin1();
        // A zero byte after each character is how ASCII text looks in little-endian UTF-16.
        QByteArray wide;
        for (char c : line)
            wide += c, wide += '\0';
        utf16 << wide;
    }
    // Each case names a part of the message it expects; the "4 lines" are the four in rc, none of
    // which has the type XYZ/16.
    const struct {
        const char *name;
        QList<QByteArray> rc;
        const char *type, *why;
    } refused[] = {
        {"other card type", rc, "XYZ/16", "4 lines were read"},
        {"TABs", tabbed, "ALC/16", "its blanks are TABs"},
        {"UTF-16", utf16, "ALC/16", "UTF-16"},
        {"empty", {}, "ALC/16", "holds no line"},
    };
    for (const auto &r : refused) {
        error.clear();
        EXPECT_FALSE(WriteCosDat(dir.path(), r.rc, r.type, error)) << r.name;
        EXPECT_TRUE(error.contains(r.why)) << r.name << ": " << error.toStdString();
        EXPECT_TRUE(error.contains("the one in " + QDir(dir.path()).absolutePath() + " is kept"))
            << error.toStdString();
        EXPECT_EQ(ReadAll(path), good) << r.name;
    }
}

// Nothing is filtered here: a heading, an empty line and a byte that is not valid UTF-8 come back
// unchanged, and the last line gets its CR LF too.
TEST(ServiceFiles, TextCopyKeepsEveryLine)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("copy.txt");
    const QList<QByteArray> lines{"RC HEADING", "", MakeRcLine({}), "short \xC0"};
    QString error;
    ASSERT_TRUE(WriteCrLfFile(file, lines, error));
    EXPECT_EQ(ReadAll(file), "RC HEADING\r\n\r\n" + MakeRcLine({}) + "\r\nshort \xC0\r\n");
}

TEST(ServiceFiles, FailuresNameTheFileAndLeaveNothingBehind)
{
    QTemporaryDir dir;
    const QString notAFolder = dir.filePath("plain");
    WriteAll(notAFolder, "x");
    QString error;

    // The list holds a line, so the refusal of an empty list cannot be what fails; the error has
    // to come from the path.
    EXPECT_FALSE(WriteCosDat(notAFolder, {MakeRcLine({})}, "ALC/16", error));
    EXPECT_TRUE(error.contains(notAFolder + "/cos.dat")) << error.toStdString();
    EXPECT_TRUE(error.contains("Not a directory")) << error.toStdString();

    error.clear();
    EXPECT_FALSE(WriteCrLfFile(dir.filePath("missing/copy.txt"), {"a"}, error));
    EXPECT_TRUE(error.contains(dir.filePath("missing/copy.txt"))) << error.toStdString();
    EXPECT_EQ(
        QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot),
        QStringList{"plain"});

    // The list is filled beforehand to show that a failed read leaves the caller's lines alone.
    QList<QByteArray> lines{"kept"};
    error.clear();
    EXPECT_FALSE(ReadRcFile(dir.filePath("none.rc"), lines, error));
    EXPECT_TRUE(error.contains(dir.filePath("none.rc")));
    EXPECT_TRUE(error.contains("No such file or directory")) << error.toStdString();
    EXPECT_EQ(lines, QList<QByteArray>{"kept"});
}

// The console's demo and the simulated exchange load data/cos.dat; it must be
// what Linemap makes of data/sample.rc today.
TEST(ServiceFiles, ShippedCosDatMatchesTheSampleRcFile)
{
    const QString data = DataDir();
    ASSERT_FALSE(data.isEmpty());
    QList<QByteArray> rc;
    QString error;
    ASSERT_TRUE(ReadRcFile(data + "/sample.rc", rc, error)) << error.toStdString();
    QTemporaryDir dir;
    ASSERT_TRUE(WriteCosDat(dir.path(), rc, "ALC/16", error));
    const QByteArray made = ReadAll(dir.filePath("cos.dat"));
    // A change to the sample or to the conversion fails here until cos.dat is made anew.
    EXPECT_EQ(made, ReadAll(data + "/cos.dat"));

    // The awkward lines of the sample: a lower-case LID, a letter for PEM,
    // duplicates and three-digit extensions padded with blanks.
    EXPECT_TRUE(made.contains("8345\t2304\r\n"));
    EXPECT_TRUE(made.contains("8346\t3310\r\n"));
    // Lines with the same extension each keep their own entry, next to one another.
    EXPECT_TRUE(made.contains("0345\t2345\r\n0345\t24E1\r\n0345\t24E3\r\n"));
    // The card type is compared with its case, so a lower-case type gives no entry.
    EXPECT_FALSE(made.contains("8347\t")); // alc/16
    EXPECT_FALSE(made.contains("8348\t")); // 76 characters
}
