/*
 * Checks how titles are read from .mod documents, how a folder becomes a sorted contents list, and
 * how the history of opened documents moves. BuildContents lists a folder's documents, each with a
 * title in the form ReadModTitle returns. DocumentHistory works on paths and line positions alone,
 * so its test needs no files.
 */
#include "viewers/core/Documentation.h"
#include "common/core/Cp1251.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(ReadModTitle, Table)
{
    struct Case {
        const char *name;
        QByteArray content;
        QString title;
    };
    // The title comes from the first line that starts with a star and holds more than stars and
    // blanks. Its stars and leading blanks go, but inner and trailing blanks stay: "**   TRUNK
    // GROUPS   **" gives "TRUNK  GROUPS   ". With no such line the title is empty.
    const QList<Case> cases = {
        {"stars, blanks, two words, stars", "*****\r\n**   TRUNK  GROUPS   **\r\nbody\r\n",
         "TRUNK  GROUPS   "},
        {"a line of only stars and blanks is passed over", "* * *\r\n\r\n* Title *\r\n", "Title "},
        {"text before the first star line", "intro\r\n*Title*\r\n", "Title"},
        {"stars inside the words are dropped", "*A*B C*\r\n", "AB C"},
        {"no star at all", "plain text\r\nmore\r\n", ""},
        {"empty file", "", ""},
        {"only the first qualifying line", "*First*\r\n*Second*\r\n", "First"},
        {"LF line ends", "**\n* X *\n", "X "},
        {"Cyrillic in code page 1251", EncodeCp1251(QStringLiteral("*** АВАРИИ ***\r\n")),
         QStringLiteral("АВАРИИ ")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ReadModTitle(c.content), c.title) << c.name;
}

TEST(Contents, SortedByNameWithPaths)
{
    QTemporaryDir dir;
    const auto put = [&](const QString &name, const QByteArray &bytes) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    put("b.mod", "* Beta *\r\n");
    put("a -> c.mod", "* Arrow *\r\n");
    put("c.mod", "untitled\r\n");
    put("readme.txt", "* not a document *\r\n");
    // A folder named like a document must not be listed; with readme.txt left out as well, three
    // entries remain.
    QDir(dir.path()).mkpath("d.mod");
    QString error;
    const QList<ContentsEntry> entries = BuildContents(dir.path(), &error);
    EXPECT_TRUE(error.isEmpty());
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0].line(), QStringLiteral("a -> c.mod -> Arrow "));
    // The path travels with the entry: a name with " -> " opens its own file.
    EXPECT_EQ(entries[0].path, dir.filePath("a -> c.mod"));
    EXPECT_EQ(entries[1].line(), QStringLiteral("b.mod -> Beta "));
    // A document without a title is still listed, with nothing after the arrow.
    EXPECT_EQ(entries[2].line(), QStringLiteral("c.mod -> "));

    // A folder that does not exist gives an empty list, and the error argument may be omitted.
    EXPECT_TRUE(BuildContents(dir.filePath("missing")).isEmpty());
}

TEST(Contents, TheSampleTreeHasEverySet)
{
    for (const DocSet &set : DocumentationSets()) {
        const QList<ContentsEntry> entries =
            BuildContents(QStringLiteral(VEXA_DATA_DIR) + "/" + set.folder);
        EXPECT_GE(entries.size(), 3) << set.folder.toStdString();
        bool cyrillic = false;
        for (const ContentsEntry &e : entries)
            for (QChar c : e.title)
                cyrillic = cyrillic || (c.unicode() >= 0x410 && c.unicode() <= 0x44f);
        EXPECT_TRUE(cyrillic) << set.folder.toStdString();
    }
}

TEST(DocumentHistory, BackForwardOpenClose)
{
    DocumentHistory h;
    EXPECT_FALSE(h.back(0));
    EXPECT_FALSE(h.close());
    // The number passed to open, back and forward is the line at which the document being left
    // stood. It is stored in that document's entry, not in the one moved to.
    h.open("A", 0);
    h.open("B", 120);   // A was left at line 120
    h.open("C", 70000); // B at 70000: more than 16 bits hold
    // Leaving C stores 5 for it, which is what Back from D finds later on.
    ASSERT_TRUE(h.back(5));
    EXPECT_EQ(h.current(), (DocumentHistory::Entry{"B", 70000}));
    ASSERT_TRUE(h.back(70001));
    EXPECT_EQ(h.current(), (DocumentHistory::Entry{"A", 120}));
    // A is the first entry, so back returns false and A stays current, as the forward step to B
    // shows.
    EXPECT_FALSE(h.back(3));
    ASSERT_TRUE(h.forward(3));
    EXPECT_EQ(h.current(), (DocumentHistory::Entry{"B", 70001}));
    // Opening from B appends after C; Back from D shows C.
    h.open("D", 9);
    EXPECT_EQ(h.count(), 4);
    EXPECT_EQ(h.index(), 3);
    ASSERT_TRUE(h.back(0));
    EXPECT_EQ(h.current(), (DocumentHistory::Entry{"C", 5}));
    // The first forward moves from C to D and the second fails at the end. The expression thus
    // also puts the history on D, which the following lines rely on.
    EXPECT_FALSE(h.forward(1) && h.forward(1));
    // Closing the last entry shows the one before it.
    EXPECT_EQ(h.current().path, QStringLiteral("D"));
    ASSERT_TRUE(h.close());
    EXPECT_EQ(h.current().path, QStringLiteral("C"));
    // Closing in the middle shows the next one at the same index.
    h.back(0);
    h.back(0);
    EXPECT_EQ(h.current().path, QStringLiteral("A"));
    ASSERT_TRUE(h.close());
    EXPECT_EQ(h.current().path, QStringLiteral("B"));
    // B and C are left. Closing both empties the history, and the index rests at 0.
    h.close();
    h.close();
    EXPECT_TRUE(h.isEmpty());
    EXPECT_EQ(h.index(), 0);
}
