// The alarm list of a day: the capture's lines split as the archive viewer
// splits them, paired with the day's record for their times, newest first.
#include "alarms/core/AlarmDay.h"
#include "common/core/ArchiveLayout.h"
#include "common/core/LineTimes.h"
#include "terminal/core/CaptureFiles.h"
#include "viewers/core/ArchiveText.h"

#include "TestFiles.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(AlarmDay, LineNumbersAreTheArchiveViewersAndTimesComeFromTheRecord)
{
    // Lone CR, CR CR LF, LF and CR LF line ends, and no final one.
    const QByteArray capture = "A\rALM 1 CARD\r\r\nB\nALM 2 CARD\r\nC\rALM 2 CARD\r\nALM 3 CARD";
    const ArchiveText viewer(capture);
    AlarmMatcher m({AlarmRule{"ALM [0-9] CARD", true, true, AlarmSeverity::Minor, true}});
    const QList<AlarmJournalRecord> records = {
        {QTime(10, 5), AlarmSeverity::Major, "ALM 2 CARD"},
        {QTime(10, 6), AlarmSeverity::Major, "ALM 9 CARD"}, // capture was off
        {QTime(10, 7), AlarmSeverity::Major, "ALM 2 CARD"},
    };
    const QList<AlarmDayRow> rows = AlarmDayRows(capture, m, records);
    struct Want {
        QTime time;
        const char *line;
        int archiveLine;
    } want[] = {
        {QTime(), "ALM 3 CARD", 6}, // the last, no line end yet, not recorded
        {QTime(10, 7), "ALM 2 CARD", 5}, {QTime(10, 6), "ALM 9 CARD", -1},
        {QTime(10, 5), "ALM 2 CARD", 3}, {QTime(), "ALM 1 CARD", 1},
    };
    ASSERT_EQ(rows.size(), 5);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].time, want[i].time);
        EXPECT_EQ(rows[i].line, want[i].line);
        EXPECT_EQ(rows[i].archiveLine, want[i].archiveLine);
        if (want[i].archiveLine >= 0) {
            EXPECT_EQ(viewer.line(want[i].archiveLine), want[i].line);
        }
    }
}

TEST(AlarmDay, ReadsTheDaysCaptureAndRecordFromTheProgramFolder)
{
    QTemporaryDir program;
    const QDate day(2007, 3, 4);
    WriteFile(ArchiveLayout::capturePath(program.path(), day),
              "CALL 1\r\nTRUNK DOWN 3\r\nCALL 2\r\n");
    WriteFile(AlarmJournalPath(program.path(), day),
              "23:59:58^Critical^TRUNK DOWN 3^\r\nbroken\r\n");
    AlarmMatcher m({AlarmRule{"trunk down", false, false, AlarmSeverity::Critical, true}});
    const AlarmDayList l = LoadAlarmDay(program.path(), day, m);
    EXPECT_TRUE(l.captureFound);
    EXPECT_EQ(l.error, QString());
    ASSERT_EQ(l.rows.size(), 1);
    EXPECT_EQ(l.rows[0].time, QTime(23, 59, 58));
    EXPECT_EQ(l.rows[0].archiveLine, 1);

    const AlarmDayList none = LoadAlarmDay(program.path(), day.addDays(1), m);
    EXPECT_FALSE(none.captureFound);
    EXPECT_TRUE(none.rows.isEmpty());
}

// Where the day's times record knows a line, the list takes its time from
// it (whole seconds, as the list shows them); where not, from the alarm
// record; a day without a times record reads as before.
TEST(AlarmDay, TimesComeFromTheTimesRecordWhereItKnowsTheLine)
{
    QTemporaryDir program;
    const QDate day(2007, 3, 4);
    WriteFile(ArchiveLayout::capturePath(program.path(), day),
              "TRUNK DOWN 1\r\nCALL\r\nTRUNK DOWN 2\r\n");
    WriteFile(AlarmJournalPath(program.path(), day),
              "08:00:00^Critical^TRUNK DOWN 1^\r\n08:00:05^Critical^TRUNK DOWN 2^\r\n");
    AlarmMatcher m({AlarmRule{"trunk down", false, false, AlarmSeverity::Critical, true}});
    EXPECT_EQ(LoadAlarmDay(program.path(), day, m).rows[0].time, QTime(8, 0, 5));
    LineTimesWriter w;
    ASSERT_EQ(w.open(LineTimes::path(program.path(), day), 1), QString()); // line 0 unknown
    const qint32 ms[] = {29000000, 29001999}; // 08:03:20.000, 08:03:21.999
    ASSERT_EQ(w.append(ms, 2), QString());
    const AlarmDayList l = LoadAlarmDay(program.path(), day, m);
    ASSERT_EQ(l.rows.size(), 2);
    EXPECT_EQ(l.rows[0].time, QTime(8, 3, 21));
    EXPECT_EQ(l.rows[0].archiveLine, 2);
    EXPECT_EQ(l.rows[1].time, QTime(8, 0, 0));
}

// A record without a line says why: its line did not go to the capture file
// ("not captured"); a captured line that the rules no longer match (its rule
// was removed) is still found by its text, after the line paired before it.
TEST(AlarmDay, ARecordWithoutAMatchingRuleFindsItsLineAndAnUncapturedOneSaysSo)
{
    const QByteArray capture =
        "GR 1 TRUNK DOWN\r\nA\r\nGR 1 TRUNK DOWN\r\nALM 3 CARD\r\nGR 1 TRUNK DOWN\r\n";
    AlarmMatcher m({AlarmRule{"ALM [0-9] CARD", true, true, AlarmSeverity::Minor, true}});
    const QList<AlarmJournalRecord> records = {
        {QTime(10, 0), AlarmSeverity::Major, "ALM 3 CARD", true},
        {QTime(10, 1), AlarmSeverity::Major, "GR 9 TRUNK DOWN", false},
        {QTime(10, 2), AlarmSeverity::Major, "GR 1 TRUNK DOWN", true},
        {QTime(10, 3), AlarmSeverity::Major, "GR 7 TRUNK DOWN", true}, // not in the file
    };
    const QList<AlarmDayRow> rows = AlarmDayRows(capture, m, records);
    ASSERT_EQ(rows.size(), 4);
    const QStringList want = {"", "5", "not captured", "4"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(AlarmDayLineText(rows[i]), want[i]) << i;
}

// A record names its line in the day's own file ("@" and the line after
// its time) or says its time is the line's arrival ("@" alone); records of
// older files read as they did, and a damaged place drops the record.
TEST(AlarmDay, RecordsKeepTheirLinesPlaceAndOlderRecordsReadAsBefore)
{
    const QList<AlarmJournalRecord> written = {
        {QTime(10, 0, 1), AlarmSeverity::Minor, "A ^ B", true, 17, true},
        {QTime(10, 0, 2), AlarmSeverity::Major, "HELD", true, -1, true},
        {QTime(10, 0, 3), AlarmSeverity::Warning, "OFF", false, -1, true},
        {QTime(10, 0, 4), AlarmSeverity::Critical, "OLD", true, -1, false},
    };
    QByteArray file;
    for (const AlarmJournalRecord &r : written)
        file += EncodeAlarmJournalRecord(r);
    EXPECT_EQ(file, "10:00:01@17^Minor^A ^ B^\r\n10:00:02@^Major^HELD^\r\n"
                    "10:00:03-^Warning^OFF^\r\n10:00:04^Critical^OLD^\r\n");
    file += "10:00:05@x^Major^BAD^\r\n10:00:06@-1^Major^BAD^\r\n10:00:07@1^Major^";
    const QList<AlarmJournalRecord> read = DecodeAlarmJournal(file);
    ASSERT_EQ(read.size(), 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(read[i].time, written[i].time);
        EXPECT_EQ(read[i].line, written[i].line);
        EXPECT_EQ(read[i].captured, written[i].captured);
        EXPECT_EQ(read[i].captureLine, written[i].captureLine);
        EXPECT_EQ(read[i].arrivalTimed, written[i].arrivalTimed && written[i].captured);
    }
}

// Each record goes with its own line or with none: one whose line is not in
// the file (held, then the capture switch was off; a file replaced) never
// takes another's, and the list has one row per record. The day's own file
// begins at line 2 here (a kept copy before it).
TEST(AlarmDay, ARecordWithoutItsLineNeverTakesAnothersLine)
{
    const QByteArray capture = "KEPT\r\nX\r\n"   // the copy: lines 0, 1
                               "X\r\nY\r\nX\r\n" // the console's file: 2, 3, 4
                               "Z\r\nX\r\n";     // 5, 6
    // The lines' arrival, as the times record has it.
    const qint32 sec[] = {-1, -1, 10, 20, 30, 40, 50};
    const auto lineMs = [&sec](int l) { return l < 7 && sec[l] >= 0 ? sec[l] * 1000 + 500 : -1; };
    AlarmMatcher m({AlarmRule{"^[XYZ]$", true, true, AlarmSeverity::Major, true}});
    const auto at = [](int s) { return QTime::fromMSecsSinceStartOfDay(s * 1000); };
    struct Case {
        const char *name;
        QList<AlarmJournalRecord> records;
        QStringList lines; // newest first
    } cases[] = {
        {"named lines, and a held X and Y whose lines never went to the file",
         {{at(10), AlarmSeverity::Major, "X", true, 0, true},
          {at(15), AlarmSeverity::Major, "X", true, -1, true},
          {at(15), AlarmSeverity::Major, "Y", true, -1, true},
          {at(20), AlarmSeverity::Major, "Y", true, 1, true},
          {at(30), AlarmSeverity::Major, "X", true, 2, true}},
         {"7", "6", "5", "4", "", "", "3", "2"}},
        {"a named line that holds another text, and one past the end",
         {{at(10), AlarmSeverity::Major, "Y", true, 0, true},
          {at(20), AlarmSeverity::Major, "Y", true, 1, true},
          {at(90), AlarmSeverity::Major, "X", true, 9, true}},
         {"7", "6", "5", "", "4", "3", "2", ""}},
        {"held lines found by their second, each once",
         {{at(30), AlarmSeverity::Major, "X", true, -1, true},
          {at(30), AlarmSeverity::Major, "X", true, -1, true},
          {at(40), AlarmSeverity::Major, "Z", true, 3, true},
          {at(50), AlarmSeverity::Major, "X", true, -1, true}},
         {"7", "6", "", "5", "4", "3", "2"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<AlarmDayRow> rows = AlarmDayRows(capture, m, c.records, 2, lineMs);
        QStringList lines;
        for (const AlarmDayRow &r : rows)
            lines << AlarmDayLineText(r);
        EXPECT_EQ(lines, c.lines);
        int recorded = 0;
        for (const AlarmDayRow &r : rows)
            recorded += r.time.isValid();
        EXPECT_EQ(recorded, c.records.size());
    }
}
