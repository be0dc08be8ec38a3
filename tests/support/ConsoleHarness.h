#pragma once
// What a test of the main window starts it with: temporary working and
// program folders, a manual clock at 5 March 2007 10:00, scripted dialogs and
// pauses that only run the event loop.
//
//   struct MyTest : ::testing::Test, ConsoleHarness { MemorySerialLink link; };
//   TForm1 form(options(&link));

#include "ScriptedDialogs.h"

#include "common/core/Clock.h"
#include "common/core/Waiter.h"
#include "settings/core/SettingsWords.h"
#include "terminal/ui/TForm1.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <initializer_list>

class NoWait : public Waiter
{
public:
    void pause(int) override { QCoreApplication::processEvents(); }
};

// Setings.ini's bytes with the given words from the first on, the rest 0.
inline QByteArray SetingsIniBytes(std::initializer_list<quint16> words)
{
    SettingsWords sw;
    int i = 1;
    for (quint16 v : words)
        sw.set(i++, v);
    return sw.toBytes();
}

struct ConsoleHarness {
    QTemporaryDir work, program;
    ManualClock clock{QDateTime(QDate(2007, 3, 5), QTime(10, 0))};
    ScriptedDialogs dialogs;
    NoWait waiter;

    // The window's options on these parts; dialogs other than the scripted
    // ones when given.
    TForm1::Options options(SerialLink *link, Dialogs *d = nullptr)
    {
        TForm1::Options o;
        o.workDir = work.path();
        o.programDir = program.path();
        o.clock = &clock;
        o.dialogs = d ? d : &dialogs;
        o.waiter = &waiter;
        o.link = link;
        return o;
    }
};
