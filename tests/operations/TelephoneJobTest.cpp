// Turning the telephone panel's inputs into engine jobs: tokens, number files,
// the five operations' commands, refusals, and starts and stops on the engine.

#include "EngineFixture.h"
#include "operations/core/ExtensionDirectory.h"
#include "operations/core/TelephoneOperations.h"

#include <QFile>
#include <QTemporaryDir>

using namespace TelephoneOperation;

namespace
{

// Extensions 345 (2345), 346 (2346), 347 (2347), 348 (2348), 2345 (2C01).
const QByteArray CosDat = "0345\t2345\r\n0346\t2346\r\n0347\t2347\r\n0348\t2348\r\n2345\t2C01\r\n";

// The trailing underscore keeps the fixture's name apart from TelephoneJob, the type that build
// returns.
class TelephoneJob_ : public ::testing::Test
{
protected:
    TelephoneJob_() { directory.loadFromText(CosDat); }

    // The counter gives each call its own file name, so one test can use several files. The QFile
    // closes on return, which puts the text on disk before a job reads it.
    QString numberFile(const QByteArray &text)
    {
        const QString path = dir.filePath(QString("numbers%1.txt").arg(++files));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(text);
        return path;
    }

    // The defaults stand for inputs left alone: no number file, task 0 and an empty call mode.
    TelephoneJob build(int operation, const QByteArray &editTel, const QString &file = {},
                       int task = 0, const QByteArray &callMode = {})
    {
        return BuildTelephoneJob({operation, editTel, file, task, callMode}, directory);
    }

    ExtensionDirectory directory;
    QTemporaryDir dir;
    int files = 0;
};

} // namespace

TEST(TelephoneTokens, TypedListIsSplitAtCommasAndFilteredToHexDigits)
{
    // A typed token is used when two to four hex digits are left after filtering. So 1 and 7 are
    // too short, 12345 and abcde too long, and "ab-cd" is used as abcd. Leading zeros are kept.
    struct Case {
        QByteArray editTel;
        QList<QByteArray> used;
    } cases[] = {
        {"2345, 2346 ,77", {"2345", "2346", "77"}},
        {"1,12345,7,abcde", {}},
        {"0012,12,", {"0012", "12"}},
        {",,45,", {"45"}},
        {"ab-cd", {"abcd"}},
        {"", {}},
    };
    for (const Case &c : cases) {
        QList<QByteArray> used;
        for (const TelephoneToken &t : ReadTelephoneTokens(c.editTel))
            if (t.used)
                used << t.digits;
        EXPECT_EQ(used, c.used) << c.editTel.constData();
    }
}

TEST(TelephoneCells, AddressesDerivedFromTheCosCell)
{
    // Both addresses lie at a fixed distance from the COS cell, in hex: 2345 + AD29 = D06E and
    // 2345 + 1800 = 3B45. The pair for 2200 confirms the same two distances.
    EXPECT_EQ(MonitorStatusAddress("2345"), "D06E");
    EXPECT_EQ(CallModeAddress("2345"), "3B45");
    EXPECT_EQ(MonitorStatusAddress("2200"), "CF29");
    EXPECT_EQ(CallModeAddress("2200"), "3A00");
    EXPECT_EQ(MonitorStopItem(3), "mw 3 cd5.Stoping mw 3");
}

TEST_F(TelephoneJob_, OosAndInsTakeTheFileLinesThenTheTypedNumbers)
{
    const QString file = numberFile("0345\r\n2 3 4 6\r\n\r\n12345\r\n");
    TelephoneJob job = build(Oos, "2345, 2346 ,77", file);
    ASSERT_TRUE(job.ok());
    EXPECT_EQ(job.mode, 2);
    // Spaces in a file line are dropped, so "2 3 4 6" becomes 2346. That number is also typed and
    // stays in the list twice, because duplicates are not merged.
    EXPECT_EQ(job.items, (QList<QByteArray>{
                             "force ext nr 0345 oos.Telephone 0345",
                             "force ext nr 2346 oos.Telephone 2346",
                             // file lines are not length-tested; the exchange judges them
                             "force ext nr  oos.Telephone ",
                             "force ext nr 12345 oos.Telephone 12345",
                             "force ext nr 2345 oos.Telephone 2345",
                             "force ext nr 2346 oos.Telephone 2346",
                             "force ext nr 77 oos.Telephone 77",
                         }));

    job = build(Ins, "1,123456", dir.filePath("missing.txt"));
    ASSERT_TRUE(job.ok());
    // Both typed numbers fail the length test, and a number file that does not exist adds no
    // lines. The result is an empty job, not a refusal.
    EXPECT_TRUE(job.items.isEmpty());
    EXPECT_EQ(build(Ins, "077").items, QList<QByteArray>{"force ext nr 077 ins.Telephone 077"});
}

TEST_F(TelephoneJob_, MonitorHandsOutTasksUpToSeven)
{
    TelephoneJob job = build(Monitor, "345,346,347,348", {}, 6);
    ASSERT_TRUE(job.ok());
    EXPECT_EQ(job.mode, 2);
    // The start at task 6 leaves only tasks 6 and 7, so 347 and 348 get no command and no error is
    // reported.
    EXPECT_EQ(job.items,
              (QList<QByteArray>{"mw 6 cd5 D06E.Telephone 345", "mw 7 cd5 D06F.Telephone 346"}));

    // Unknown numbers are skipped without using a task; the number file is
    // not read.
    job = build(Monitor, "999,0345,13,346", numberFile("347\r\n"), 2);
    // 0345 finds the same extension as 345, but the label keeps the number as typed. 346 gets task
    // 3, since 999 and 13 used none.
    EXPECT_EQ(job.items,
              (QList<QByteArray>{"mw 2 cd5 D06E.Telephone 0345", "mw 3 cd5 D06F.Telephone 346"}));

    job = build(Monitor, "345,346", {}, 7);
    EXPECT_EQ(job.items, QList<QByteArray>{"mw 7 cd5 D06E.Telephone 345"});
}

TEST_F(TelephoneJob_, ClipReadsOrWritesTheCallModeCell)
{
    const QString file = numberFile("2345\r\n999\r\n");
    TelephoneJob job = build(Clip, "345,13", file, 0, {});
    ASSERT_TRUE(job.ok());
    EXPECT_EQ(job.mode, 2);
    // The file's number comes before the typed one. 2345 has the cell 2C01, and 2C01 + 1800 = 4401
    // in hex. 999 and 13 are not in the directory and are skipped.
    EXPECT_EQ(job.items,
              (QList<QByteArray>{"gr cd1 4401.Telephone 2345", "gr cd1 3B45.Telephone 345"}));

    // A call mode that is not empty turns the read (gr, mode 2) into a write (gw, mode 3). Its
    // space is dropped, so "1 9" is written as 19.
    job = build(Clip, "345", {}, 0, "1 9");
    EXPECT_EQ(job.mode, 3);
    EXPECT_EQ(job.items, QList<QByteArray>{"gw cd1 3B45 19.Telephone 345"});
}

TEST_F(TelephoneJob_, CosTargetsComeFromTheFileThenTheTypedList)
{
    const QString file = numberFile("345\r\n7\r\n\r\n12345\r\n0346\r\n");
    TelephoneJob job = build(Cos, "2345,9", file);
    ASSERT_TRUE(job.ok());
    EXPECT_EQ(job.mode, 1);
    EXPECT_EQ(job.cosTargets, (QList<quint16>{345, 346, 2345}));
}

TEST_F(TelephoneJob_, NumbersThatAreNotDecimalRefuseTheStartNamingThem)
{
    // One such number refuses the whole job, even next to a good 345. The message quotes it
    // exactly as entered, with the spaces of " FF ", and for a file it adds the line number,
    // counted from 1.
    struct Case {
        int operation;
        QByteArray editTel;
        QByteArray fileText;
        QString named;
    } cases[] = {
        {Monitor, "345,12AB", {}, "\"12AB\""},
        {Monitor, "3A5", {}, "\"3A5\""},
        {Clip, "34b", {}, "\"34b\""},
        {Clip, "345", "345\r\n--\r\n", "Line 2 of the number file, \"--\""},
        {Cos, "345", "0ABC\r\n", "Line 1 of the number file, \"0ABC\""},
        {Cos, " FF ", {}, "\" FF \""},
    };
    for (const Case &c : cases) {
        // A null text means that the case has no number file; an empty but not null one would
        // still create a file.
        const QString file = c.fileText.isNull() ? QString() : numberFile(c.fileText);
        const TelephoneJob job = build(c.operation, c.editTel, file);
        EXPECT_FALSE(job.ok()) << c.editTel.constData();
        EXPECT_TRUE(job.error.contains(c.named)) << job.error.toStdString();
        EXPECT_TRUE(job.items.isEmpty());
        EXPECT_TRUE(job.cosTargets.isEmpty());
    }
    // oos and ins send what was typed; only the exchange can judge it.
    EXPECT_TRUE(build(Oos, "12AB").ok());
}

// ---------------------------------------------------------------------------

class TelephoneStart : public EngineFixture
{
protected:
    // As in real use the directory may be filled after ops is built, so ops must work on this
    // object and not on an earlier state of it.
    TelephoneStart() : ops(engine, directory, dialogs) { directory.loadFromText(CosDat); }
    ExtensionDirectory directory;
    TelephoneOperations ops;
};

TEST_F(TelephoneStart, RefusedStartSendsNothingAndStartsNoJob)
{
    EXPECT_FALSE(ops.start({Monitor, "345,12AB", {}, 0, {}}));
    EXPECT_FALSE(engine.jobRunning());
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_TRUE(dialogs.shown[0].startsWith("error: The typed number \"12AB\""));

    // A time-out that is not a number refuses the start even though the job itself is good.
    timeoutText = "ten";
    dialogs.shown.clear();
    EXPECT_FALSE(ops.start({Oos, "345", {}, 0, {}}));
    EXPECT_FALSE(engine.jobRunning());
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_TRUE(dialogs.shown[0].contains("\"ten\""));

    EXPECT_FALSE(ops.start({-1, "345", {}, 0, {}})) << "no operation chosen";
    // These ticks give a job started by mistake the time to send its first command, which the next
    // check would then find.
    ticks(3);
    EXPECT_TRUE(sent.isEmpty());
}

TEST_F(TelephoneStart, StartRunsTheJobInItsMode)
{
    ASSERT_TRUE(ops.start({Clip, "345", {}, 0, "19"}));
    EXPECT_EQ(engine.OperationMode, 3);
    // The refused start must leave the running job alone: the check below finds only the command
    // of the first one.
    EXPECT_FALSE(ops.start({Oos, "345", {}, 0, {}})) << "one job at a time";
    ticks(1);
    // The part up to and including the dot goes to the exchange; the label "Telephone 345" is not
    // sent.
    EXPECT_EQ(sent, QList<QByteArray>{"gw cd1 3B45 19."});
}

TEST_F(TelephoneStart, StopRequestsOrStartsTheMonitorStop)
{
    ASSERT_TRUE(ops.start({Oos, "345", {}, 0, {}}));
    ops.stop(Monitor, 3);
    EXPECT_FALSE(engine.StopRequested) << "monitor chosen while a job runs: nothing";
    ops.stop(Oos, 3);
    // For the other operations a stop is only a request. The job goes on running until the answer
    // to its current command has been handled.
    EXPECT_TRUE(engine.StopRequested);
    ticks(1);
    feed("force ext nr 345 oos.\r\n\r\n  E0\r\n");
    ticks(2);
    ASSERT_FALSE(engine.jobRunning());

    // Cleared so that the check below sees only the command of the monitor stop.
    sent.clear();
    ops.stop(Monitor, 3);
    // With no job running, the monitor stop is a job of its own with a single item, and its label
    // is what the panel shows.
    ASSERT_TRUE(engine.jobRunning());
    EXPECT_EQ(engine.OperationMode, 2);
    ticks(1);
    EXPECT_EQ(sent, QList<QByteArray>{"mw 3 cd5."});
    EXPECT_EQ(engine.panel7Text(), "Stoping mw 3");
}
