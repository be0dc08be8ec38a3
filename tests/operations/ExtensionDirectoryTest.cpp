// Loading cos.dat into the extension directory and finding extensions in it.

#include "operations/core/ExtensionDirectory.h"
#include "QtPrinters.h"
#include "ScriptedDialogs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

// Flattens the loaded table into one string such as "7=2207;12=2212;", so that a single comparison
// covers the number of entries, their order and both fields. Entries count from 1 up to and
// including count(), so the loop must not start at 0. The extension is printed as a number: the
// file's 0007 shows as 7.
QByteArray Dump(const ExtensionDirectory &d)
{
    QByteArray out;
    for (int i = 1; i <= d.count(); ++i)
        out += QByteArray::number(d.entry(i).extension) + "=" + d.entry(i).cosAddress + ";";
    return out;
}

} // namespace

// Loads every text into a fresh directory and compares its Dump() with the expected one.
// available() must hold even for the empty text: it tells that a text was loaded, not that an
// entry came out of it.
TEST(ExtensionDirectory, ReaderRules)
{
    struct Case {
        const char *name;
        QByteArray text;
        QByteArray entries;
    } cases[] = {
        {"linemap output", "0007\t2207\r\n0012\t2212\r\n0345\t2345\r\n",
         "7=2207;12=2212;345=2345;"},
        {"last line without end", "0007\t2207\r\n0012\t2212", "7=2207;12=2212;"},
        {"LF only", "0007\t2207\n0012\t2212\n", "7=2207;12=2212;"},
        {"blank, 1-digit, 5-digit, no TAB skipped",
         "\r\n7\t2207\r\n12345\t2212\r\n0345 2345\r\n0345\t2345\r\n", "345=2345;"},
        {"address cut at 4 characters", "0345\t2345 and more\r\n", "345=2345;"},
        {"short address kept as it is", "0345\t23\r\n", "345=23;"},
        {"whole first field is the number", "12\tAAAA\r\n0012\tBBBB\r\n", "12=AAAA;12=BBBB;"},
        {"non-decimal first field rejected", "12AB\t2345\r\n0345\t2345\r\n", "345=2345;"},
        {"empty file", "", ""},
    };
    for (const Case &c : cases) {
        ExtensionDirectory d;
        d.loadFromText(c.text);
        EXPECT_EQ(Dump(d), c.entries) << c.name;
        EXPECT_TRUE(d.available()) << c.name;
    }
}

// The index comes back through the second argument and counts from 1, as entry() does: in the
// table 7, 12, 345 the extension 12 is at 2. The larger table further down checks both rules for
// many entries.
TEST(ExtensionDirectory, FindExtensionBisects)
{
    ExtensionDirectory d;
    d.loadFromText("0007\t2207\r\n0012\t2212\r\n0345\t2345\r\n");
    int index = -1;
    EXPECT_TRUE(d.FindExtension(12, index));
    EXPECT_EQ(index, 2);
    EXPECT_TRUE(d.FindExtension(7, index));
    EXPECT_EQ(index, 1);
    EXPECT_TRUE(d.FindExtension(345, index));
    EXPECT_EQ(index, 3);
    // These lie inside the range 7 to 345 but between two entries, so the range check lets them
    // through and the search itself has to come out empty.
    for (quint16 missing : {quint16(13), quint16(8), quint16(344)})
        EXPECT_FALSE(d.FindExtension(missing, index)) << missing;

    // Out of range: refused before any bisection, the index untouched.
    index = -1;
    EXPECT_FALSE(d.FindExtension(6, index));
    EXPECT_FALSE(d.FindExtension(346, index));
    EXPECT_FALSE(d.FindExtension(65535, index));
    EXPECT_EQ(index, -1);

    // Without entries there is no lowest or highest extension to compare with, so even 0 has to be
    // refused.
    ExtensionDirectory empty;
    empty.loadFromText("");
    EXPECT_FALSE(empty.FindExtension(0, index));
    EXPECT_FALSE(empty.FindExtension(7, index));

    // Every entry of a larger table is found at its own index.
    QByteArray text;
    // Steps of 3 from 10 to 8998 leave gaps between the extensions, so that extension + 1 is
    // missing from the table whichever entry it is taken from.
    for (int ext = 10; ext < 9000; ext += 3)
        text += QByteArray::number(ext).rightJustified(4, '0') + "\t2200\r\n";
    ExtensionDirectory big;
    big.loadFromText(text);
    for (int i = 1; i <= big.count(); ++i) {
        ASSERT_TRUE(big.FindExtension(big.entry(i).extension, index));
        ASSERT_EQ(index, i);
        ASSERT_FALSE(big.FindExtension(big.entry(i).extension + 1, index));
    }
}

// Takes one directory through three states of the file: missing, empty, and holding one line. Just
// the missing file makes loadAtStartup() return false. The messages are cleared after the first
// stage, so the later checks for an empty list prove that no new warning came.
TEST(ExtensionDirectory, StartupLoadWarnsAboutAMissingFile)
{
    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    ExtensionDirectory d;
    EXPECT_FALSE(d.loadAtStartup(dir.path(), dialogs));
    EXPECT_FALSE(d.available());
    EXPECT_EQ(d.count(), 0);
    // The first home's text, then the command that makes the file here.
    EXPECT_EQ(dialogs.shown,
              QStringList{"warning: Cos.dat file does not exist. Some features are not "
                          "available.\r\nPleace start Linemap.exe and generate Cos.dat file."
                          "\r\n(linemap --cos " +
                          QDir(dir.path()).absolutePath() + " RCFILE makes it.)"});

    // An empty file is there: no warning, but no extension either.
    QFile f(dir.filePath("cos.dat"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    dialogs.shown.clear();
    EXPECT_TRUE(d.loadAtStartup(dir.path(), dialogs));
    EXPECT_TRUE(d.available());
    EXPECT_EQ(d.count(), 0);
    int index = 0;
    EXPECT_FALSE(d.FindExtension(345, index));
    EXPECT_TRUE(dialogs.shown.isEmpty());

    // Opening for writing alone empties the file again. It must be closed before the load, or the
    // line could still sit in the buffer of f.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("0345\t2345\r\n");
    f.close();
    EXPECT_TRUE(d.loadAtStartup(dir.path(), dialogs));
    EXPECT_TRUE(d.available());
    EXPECT_EQ(d.count(), 1);
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

// Writes Capacity + 25 lines with extensions from 11 upwards. The first Capacity lines are kept,
// so the last entry is Capacity + 10, and the 25 left over are named in one warning while the load
// still succeeds.
TEST(ExtensionDirectory, LinesBeyondTheTableAreCountedAndReported)
{
    QTemporaryDir dir;
    QFile f(dir.filePath("cos.dat"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    for (int ext = 1; ext <= ExtensionDirectory::Capacity + 25; ++ext)
        f.write(QByteArray::number(ext + 10).rightJustified(4, '0') + "\t2200\r\n");
    f.close();
    ScriptedDialogs dialogs;
    ExtensionDirectory d;
    EXPECT_TRUE(d.loadAtStartup(dir.path(), dialogs));
    EXPECT_EQ(d.count(), ExtensionDirectory::Capacity);
    EXPECT_EQ(d.entry(d.count()).extension, ExtensionDirectory::Capacity + 10);
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_TRUE(dialogs.shown[0].startsWith("warning: "));
    EXPECT_TRUE(dialogs.shown[0].contains("25 lines were ignored")) << dialogs.shown[0];
}

TEST(ExtensionDirectory, ReadsLinemapsSampleFile)
{
    // The environment variable goes before the folder built into the test. Where that folder has
    // no cos.dat the test is skipped, not failed.
    QString data = qEnvironmentVariable("VEXA_DATA");
    if (data.isEmpty())
        data = QStringLiteral(VEXA_DATA_DIR);
    const QString path = data + "/cos.dat";
    if (!QFile::exists(path))
        GTEST_SKIP() << "no sample cos.dat at " << path.toStdString();
    ExtensionDirectory d;
    const auto report = d.loadFile(path);
    EXPECT_GT(d.count(), 0);
    EXPECT_EQ(report.rejected, 0);
    // The bisection relies on ascending order. Equal neighbours are let through here.
    for (int i = 2; i <= d.count(); ++i)
        EXPECT_LE(d.entry(i - 1).extension, d.entry(i).extension);
}
