// The archive's names by date: the alarm and times records are named after
// the capture day, each in a tree of its own.
#include "common/core/ArchiveLayout.h"

#include <gtest/gtest.h>

// Each date goes through the ArchiveLayout path builders with the root /p, and the results are
// compared with full literal paths, so a change to any separator, extension or digit count fails
// here.
TEST(ArchiveLayout, EveryRecordOfADayIsNamedAfterItsCaptureDay)
{
    // Captures, alarms and times have one file per day, the log one per month: 5 March 2007 gives
    // 05-03-07.CAP but 03-07.LOG. The year 2000 must shorten to 00, keeping its zero.
    const struct {
        QDate date;
        const char *capture, *log, *alarms, *times;
    } cases[] = {
        {QDate(2007, 3, 5), "/p/archive/2007/03/05-03-07.CAP", "/p/logarch/2007/03-07.LOG",
         "/p/alarms/2007/03/05-03-07.ALM", "/p/times/2007/03/05-03-07.TIM"},
        {QDate(2000, 12, 31), "/p/archive/2000/12/31-12-00.CAP", "/p/logarch/2000/12-00.LOG",
         "/p/alarms/2000/12/31-12-00.ALM", "/p/times/2000/12/31-12-00.TIM"},
        {QDate(2099, 1, 1), "/p/archive/2099/01/01-01-99.CAP", "/p/logarch/2099/01-99.LOG",
         "/p/alarms/2099/01/01-01-99.ALM", "/p/times/2099/01/01-01-99.TIM"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.capture);
        EXPECT_EQ(ArchiveLayout::capturePath("/p", c.date), QString::fromLatin1(c.capture));
        // The folder carries no trailing slash, so joining needs exactly one.
        EXPECT_EQ(ArchiveLayout::captureFolder("/p", c.date) + '/' +
                      ArchiveLayout::captureFileName(c.date),
                  QString::fromLatin1(c.capture));
        EXPECT_EQ(ArchiveLayout::logPath("/p", c.date), QString::fromLatin1(c.log));
        EXPECT_EQ(ArchiveLayout::alarmRecordPath("/p", c.date), QString::fromLatin1(c.alarms));
        EXPECT_EQ(ArchiveLayout::timesPath("/p", c.date), QString::fromLatin1(c.times));
    }
}
