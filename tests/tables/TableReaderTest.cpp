// Reading a table from the exchange (a mode-4 job, the screen fed by hand)
// and from its file.

#include "tables/core/TableReader.h"
#include "EngineFixture.h"
#include "TablesTestSupport.h"
#include "tables/core/TableFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <limits>

using namespace TablesTest;

namespace
{

// Drives a TableReader on a test engine, with the exchange's side played by hand. A read started
// by its button runs as an engine job that moves on with ticks(): the first sends the command,
// answer() then feeds a reply to the screen, and the next tick checks it. What the reader sends,
// shows and hands on is collected for the tests to compare, and its files go to a temporary
// folder. answer() echoes the first command in sent, so it must follow that first tick, and sent
// must be emptied before another read is answered.
class TableRead : public EngineFixture
{
protected:
    TableRead()
        : reader(engine, dialogs, work.path(),
                 {[this](const QByteArray &b) { sent << b; }, [this] { return timeoutText; }})
    {
        QObject::connect(&reader, &TableReader::label3Changed,
                         [this](const QString &t) { labels << t; });
        QObject::connect(&reader, &TableReader::tableLoaded,
                         [this](int i, const QByteArray &b) { loaded << qMakePair(i, b); });
    }

    // The exchange's answer: the echo, then the dump lines and its end.
    void answer(const QList<QByteArray> &lines, const QByteArray &end = "**RC 0001 E0")
    {
        feed(sent.value(0) + "\r\n");
        for (const QByteArray &l : lines)
            feed(l + "\r\n");
        feed(end + "\r\n\r\n>");
    }

    QByteArray fileText(const char *name)
    {
        QFile f(TableFile::WritePath(work.path(), name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Must stand before reader: members are built in this order, and reader is given work.path().
    QTemporaryDir work;
    TableReader reader;
    QStringList labels;
    QList<QPair<int, QByteArray>> loaded;
};

} // namespace

// Three ticks follow the reply: by the first the view is filled and the file written, by the
// second the read is logged, by the third the job has ended. The page break, put in after two of
// the four dump lines, must not reach the file.
TEST_F(TableRead, FromTheExchangeFillsTheViewWritesTheFileAndLogs)
{
    ASSERT_TRUE(reader.ButtonTabStartClick(TableCatalogue::T5691));
    EXPECT_EQ(reader.label3(), "Please wait. Reading data.");
    ticks(1);
    EXPECT_EQ(sent, QList<QByteArray>{"gr cd1 5C75 5CB4."});
    EXPECT_EQ(engine.panel7Text(), "Table T5691");
    QList<QByteArray> dump = DumpLines(TableCatalogue::T5691);
    dump.insert(2, "-- PAGE --"); // a page break inside the dump
    answer(dump);
    ticks(1);
    ASSERT_EQ(loaded.size(), 1);
    EXPECT_EQ(loaded[0].first, int(TableCatalogue::T5691));
    EXPECT_EQ(loaded[0].second, TablesFixture::Bytes(TableCatalogue::T5691));
    EXPECT_EQ(fileText("T5691"), Joined(DumpLines(TableCatalogue::T5691)));
    EXPECT_TRUE(logged.isEmpty());
    ticks(1);
    EXPECT_EQ(logged, QList<QByteArray>{"gr cd1 5C75 5CB4.Table T5691"});
    ticks(1);
    EXPECT_FALSE(engine.jobRunning());
    EXPECT_EQ(engine.panel7Text(), "Stoped");
    EXPECT_EQ(reader.label3(), "Choice Table to read.");
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join('\n').toStdString();

    // The file read back gives the same bytes.
    loaded.clear();
    // Reading from the file needs no ticks: the bytes have been handed on when the call returns.
    ASSERT_TRUE(reader.ButtonRfromFClick(TableCatalogue::T5691));
    ASSERT_EQ(loaded.size(), 1);
    EXPECT_EQ(loaded[0].second, TablesFixture::Bytes(TableCatalogue::T5691));
}

// A field of 20 gives 480 ticks for T6251, a factor of 24. An empty field takes the table's
// default, 60 for T6271, without multiplying it.
TEST_F(TableRead, TimeOutAfterFieldTimesFactorTicks)
{
    struct Case {
        const char *field;
        int table;
        int ticks;
    };
    const Case cases[] = {{"20", TableCatalogue::T6251, 480}, {"", TableCatalogue::T6271, 60}};
    for (const Case &c : cases) {
        timeoutText = c.field;
        dialogs.shown.clear();
        ASSERT_TRUE(reader.ButtonTabStartClick(c.table)) << c.field;
        // One tick sends the command, and c.ticks more may pass while the job waits; the tick
        // after them ends it, for T6251 the 482nd.
        ticks(1 + c.ticks);
        EXPECT_TRUE(engine.jobRunning()) << c.field;
        ticks(1);
        EXPECT_FALSE(engine.jobRunning()) << c.field;
        EXPECT_EQ(dialogs.shown, QStringList{"error: Error in state = 1 by Table " +
                                             QString(TableCatalogue::Info(c.table).name)});
        EXPECT_EQ(engine.panel7Text(), "Error");
        EXPECT_EQ(reader.label3(), "Error reading.");
    }
    EXPECT_TRUE(logged.isEmpty());
    EXPECT_TRUE(loaded.isEmpty());
}

TEST_F(TableRead, TimeOutArithmeticAndARefusedField)
{
    qint32 t = 0;
    // 999999999 times 24 is 23999999976, more than a qint32 holds, so the result is held at the
    // largest value.
    ASSERT_TRUE(TableReader::TimeoutFor("999999999", TableCatalogue::T6251, t));
    EXPECT_EQ(t, std::numeric_limits<qint32>::max());
    ASSERT_TRUE(TableReader::TimeoutFor(" 5 ", TableCatalogue::T6101, t));
    EXPECT_EQ(t, 15);

    timeoutText = "2O";
    EXPECT_FALSE(reader.ButtonTabStartClick(TableCatalogue::T5731));
    EXPECT_FALSE(engine.jobRunning());
    // Refused before the operator was told to wait.
    EXPECT_FALSE(labels.contains("Please wait. Reading data."));
    EXPECT_EQ(dialogs.shown.size(), 1);
    // Nothing selected: nothing happens.
    timeoutText = "";
    // The field is valid again, so only the index -1 can be what stops these calls.
    EXPECT_FALSE(reader.ButtonTabStartClick(-1));
    EXPECT_FALSE(reader.ButtonRfromFClick(-1));
    EXPECT_EQ(dialogs.shown.size(), 1);
}

TEST_F(TableRead, StopSendsEscOnceWhileWaiting)
{
    reader.ButtonTabStopClick(); // no read: only the label
    EXPECT_EQ(reader.label3(), "Choice Table to read.");
    EXPECT_TRUE(sent.isEmpty());

    ASSERT_TRUE(reader.ButtonTabStartClick(TableCatalogue::T6251));
    ticks(3);
    reader.ButtonTabStopClick();
    EXPECT_EQ(reader.label3(), "Choice Table to read.");
    ticks(5);
    // 27 is Esc. The five ticks after Stop would show a second one if the job kept sending it.
    EXPECT_EQ(sent, (QList<QByteArray>{"gr cd1 bb2a c729.", QByteArray(1, 27)}));
    EXPECT_FALSE(engine.jobRunning());
    EXPECT_EQ(engine.panel7Text(), "Stoped");
    EXPECT_TRUE(logged.isEmpty());
}

TEST_F(TableRead, ABrokenReplyChangesNothing)
{
    // A good read first, so there is a file to keep.
    ASSERT_TRUE(reader.ButtonTabStartClick(TableCatalogue::T5731));
    ticks(1);
    answer(DumpLines(TableCatalogue::T5731));
    ticks(3);
    const QByteArray good = fileText("T5731");
    ASSERT_FALSE(good.isEmpty());
    loaded.clear();
    logged.clear();
    sent.clear();

    struct Case {
        const char *name;
        QList<QByteArray> lines;
        QString error;
    };
    // Both broken replies carry 0x11 in all 128 bytes instead of the default sample, so that a
    // file written from them would differ from the good one.
    QList<QByteArray> lost = DumpLines(TableCatalogue::T5731, QByteArray(128, '\x11'));
    lost.removeAt(5);
    QList<QByteArray> garbled = DumpLines(TableCatalogue::T5731, QByteArray(128, '\x11'));
    // The line keeps its length, so it still counts as a dump line but cannot be converted, which
    // is a different error from a lost line.
    garbled[3][31] = 'Z';
    // Eight lines of 16 bytes start at 6575, so the last address in the message is 6575 + 70 =
    // 65E5, in hexadecimal.
    const Case cases[] = {
        {"a dump line lost", lost,
         "error: The exchange's reply does not hold the whole T5731 table (8 dump lines from "
         "6575 to 65E5).\r\nT5731 was not read."},
        {"a line that is not hexadecimal", garbled,
         "error: '" + QString::fromLatin1(garbled[3]) +
             "' is not a dump line of 16 hexadecimal bytes.\r\nT5731 was not read."},
        {"nothing but the end line", {}, {}},
    };
    for (const Case &c : cases) {
        dialogs.shown.clear();
        sent.clear();
        ASSERT_TRUE(reader.ButtonTabStartClick(TableCatalogue::T5731)) << c.name;
        ticks(1);
        answer(c.lines);
        ticks(1);
        EXPECT_FALSE(engine.jobRunning()) << c.name;
        EXPECT_EQ(engine.panel7Text(), "Error") << c.name;
        EXPECT_EQ(reader.label3(), "Error reading.") << c.name;
        if (!c.error.isEmpty())
            EXPECT_EQ(dialogs.shown, QStringList{c.error}) << c.name;
        else
            EXPECT_EQ(dialogs.shown.size(), 1) << c.name;
    }
    EXPECT_TRUE(loaded.isEmpty());
    EXPECT_TRUE(logged.isEmpty());
    EXPECT_EQ(fileText("T5731"), good);
}

// Only lines below the point where the command was sent may be used; a search of the whole screen
// would find the old dump and load it as the new reply.
TEST_F(TableRead, AnOlderDumpOnTheScreenIsNeverUsed)
{
    // The screen still shows a complete earlier dump of the same table.
    for (const QByteArray &l : DumpLines(TableCatalogue::T5691))
        feed(l + "\r\n");
    feed("**RC 0001 E0\r\n\r\n>");
    ASSERT_TRUE(reader.ButtonTabStartClick(TableCatalogue::T5691));
    ticks(1);
    // The exchange answers with an end line only.
    feed("gr cd1 5C75 5CB4.\r\n\r\n**RC 0002 E0\r\n\r\n>");
    ticks(1);
    EXPECT_TRUE(loaded.isEmpty());
    EXPECT_EQ(engine.panel7Text(), "Error");
}

// A plain file named Tables keeps the folder from being made. The view is filled all the same, the
// message waits until the job has ended two ticks later, and the read is still logged.
TEST_F(TableRead, AnUnwritableFileIsReportedAfterTheJobAndTheTableShown)
{
    // A file stands where the tables folder should be.
    WriteFile(work.filePath("Tables"), "not a folder");
    ASSERT_TRUE(reader.ButtonTabStartClick(TableCatalogue::T5781));
    ticks(1);
    answer(DumpLines(TableCatalogue::T5781));
    ticks(1);
    EXPECT_EQ(loaded.size(), 1);
    EXPECT_TRUE(dialogs.shown.isEmpty());
    ticks(2);
    EXPECT_FALSE(engine.jobRunning());
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_TRUE(dialogs.shown[0].startsWith("error: Cannot write the table file"));
    EXPECT_EQ(logged.size(), 1);
}

// A file that is there but holds no valid block, even an empty one, gets a different message from
// a missing one.
TEST_F(TableRead, FromFileMessages)
{
    EXPECT_FALSE(reader.ButtonRfromFClick(TableCatalogue::T6251));
    EXPECT_EQ(dialogs.shown, QStringList{"error: File with data (./Tables/T6251.txt) not found."});

    QList<QByteArray> lower = DumpLines(TableCatalogue::T6251);
    // The closing line's address, C71A, is matched in upper case only, so this one change makes
    // the whole file be refused.
    lower.last().replace(1, 4, "c71a");
    WriteFile(TableFile::WritePath(work.path(), "T6251"), Joined(lower));
    dialogs.shown.clear();
    EXPECT_FALSE(reader.ButtonRfromFClick(TableCatalogue::T6251));
    EXPECT_EQ(dialogs.shown, QStringList{"error: This is not T6251 Table File."});

    WriteFile(TableFile::WritePath(work.path(), "T6251"), QByteArray());
    dialogs.shown.clear();
    EXPECT_FALSE(reader.ButtonRfromFClick(TableCatalogue::T6251));
    EXPECT_EQ(dialogs.shown, QStringList{"error: This is not T6251 Table File."});
    EXPECT_TRUE(loaded.isEmpty());
}
