// The serial line never fails silently: open failures, write failures, a
// lost line and its return (LinkWatch); error boxes that wait for the event
// loop (QueuedBoxes); the bound of the hold (HoldBound); and a pause that
// sleeps instead of spinning (EventLoopWaiter).

#include "common/core/Clock.h"
#include "common/core/Waiter.h"
#include "terminal/core/CaptureFiles.h"
#include "terminal/core/HoldBound.h"
#include "terminal/core/LinkWatch.h"
#include "terminal/core/MemorySerialLink.h"
#include "terminal/core/QtSerialLink.h"
#include "terminal/core/QueuedBoxes.h"
#include "terminal/core/ReceivePath.h"
#include "terminal/core/TerminalScreen.h"

#include "ScriptedDialogs.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// The members are initialised in the order they are declared, so link, logged and the other lists
// exist before watch is built on them, and watch is destroyed before any of them. Moving watch up
// would let its log function or a signal handler write into a list that does not exist yet. The
// handlers capture this, so the struct has to stay where it was created.
struct Watched {
    MemorySerialLink link;
    QList<QByteArray> logged;
    QStringList problems, notes;
    int changes = 0;
    LinkWatch watch{link, [this](const QByteArray &l) { logged << l; }};

    Watched()
    {
        // The connections name no receiver object, so they last as long as watch itself. Each
        // handler appends to a list, which lets a test check how often something was said as well
        // as what was said.
        QObject::connect(&watch, &LinkWatch::problem, [this](const QString &t) { problems << t; });
        QObject::connect(&watch, &LinkWatch::note, [this](const QString &t) { notes << t; });
        QObject::connect(&watch, &LinkWatch::stateChanged, [this] { ++changes; });
    }
};

// Adds the user and system time of the whole process, all threads included, and cuts it to whole
// milliseconds. With 1.250 s of user and 1.900 s of system time the seconds give 2000 and the
// microseconds 1150, so the result is 3150. A single value means little; callers take the
// difference of two.
qint64 cpuMs()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return qint64(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000 +
           (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000;
}

} // namespace

// Runs the same story for three kinds of failure: one box at the start, silence while the retries
// fail, then Up. The system's own error text has to reach both the box and the panel hint, while
// the advice in the box depends on the kind of failure.
TEST(LinkWatch, AFailedOpenIsReportedOnceAndRetriedUntilThePortOpens)
{
    const struct {
        SerialLink::OpenFailure kind;
        const char *system;
        const char *advice;
    } cases[] = {
        {SerialLink::OpenFailure::Missing, "No such file or directory",
         "is the adapter plugged in"},
        {SerialLink::OpenFailure::Denied, "Permission denied", "no access to the device"},
        {SerialLink::OpenFailure::Busy, "Device or resource busy", "Another program"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.system);
        Watched w;
        // The refusal has to be in place before start(), because start() makes the first attempt
        // to open the port at once.
        w.link.refuseOpen = true;
        w.link.refusal = c.kind;
        w.link.refusalText = c.system;
        w.watch.start("/dev/ttyUSB0", 9600);

        // This must be an ASSERT: first() on an empty list would abort the whole test program
        // instead of failing this one test.
        ASSERT_EQ(w.problems.size(), 1);
        const QString box = w.problems.first();
        EXPECT_TRUE(
            box.startsWith("Cannot open the serial port /dev/ttyUSB0: " + QString(c.system) + "."))
            << box.toStdString();
        EXPECT_TRUE(box.contains(c.advice)) << box.toStdString();
        EXPECT_EQ(w.watch.state(), LinkWatch::State::Down);
        EXPECT_EQ(w.watch.panelText(), "ttyUSB0 down");
        EXPECT_TRUE(w.watch.panelHint().contains(c.system)) << w.watch.panelHint().toStdString();
        EXPECT_TRUE(w.watch.retrying());

        // Retries are silent; the first one that opens brings the line up.
        w.watch.retryTick();
        w.watch.retryTick();
        EXPECT_EQ(w.problems.size(), 1);
        // One attempt from start() and one from each of the two ticks make three. No event loop
        // runs here, so a timer cannot add a fourth.
        EXPECT_EQ(w.link.openCalls(), 3);
        w.link.refuseOpen = false;
        w.watch.retryTick();
        EXPECT_EQ(w.watch.state(), LinkWatch::State::Up);
        EXPECT_EQ(w.watch.panelText(), "ttyUSB0");
        EXPECT_FALSE(w.watch.retrying());
        EXPECT_TRUE(w.link.isOpen());
    }
}

// An empty port name leaves the state Closed rather than Down, and nothing is retried. A refused
// send then produces a status bar note but no box, unlike the first refused send after a lost
// line.
TEST(LinkWatch, NoPortSelectedIsNoFailure)
{
    Watched w;
    w.watch.start(QString(), 9600);
    EXPECT_TRUE(w.problems.isEmpty());
    EXPECT_EQ(w.watch.state(), LinkWatch::State::Closed);
    EXPECT_EQ(w.watch.panelText(), "");
    EXPECT_FALSE(w.watch.retrying());
    // a key typed meanwhile is not sent, and the status bar says so
    EXPECT_FALSE(w.watch.admit());
    EXPECT_EQ(w.notes, QStringList{"Not sent: no port is open"});
    EXPECT_TRUE(w.problems.isEmpty());
}

TEST(LinkWatch, ALostLineIsLoggedRefusesSendsOncePerOutageAndComesBack)
{
    Watched w;
    w.watch.start("/dev/ttyUSB0", 9600);
    ASSERT_EQ(w.watch.state(), LinkWatch::State::Up);
    EXPECT_TRUE(w.watch.admit());

    // The second round shows that the return of the line rearms the warning: the first refused
    // send of outage 2 must open a box again. problems and logged are emptied for each round so
    // that their counts belong to one outage; notes keeps growing, which is why only its last
    // entry is compared.
    for (int outage = 1; outage <= 2; ++outage) {
        SCOPED_TRACE(outage);
        w.problems.clear();
        w.logged.clear();
        w.link.loseLine("Input/output error");
        EXPECT_EQ(w.watch.state(), LinkWatch::State::Lost);
        EXPECT_EQ(w.watch.panelText(), "ttyUSB0 lost");
        EXPECT_EQ(w.logged, QList<QByteArray>{"Serial port /dev/ttyUSB0 lost: Input/output error"});
        EXPECT_TRUE(w.problems.isEmpty()); // a loss shows in panel 1 and the log, not in a box

        // The first send of the outage tells the operator; later ones only
        // note it in the status bar.
        EXPECT_FALSE(w.watch.admit());
        EXPECT_FALSE(w.watch.admit());
        ASSERT_EQ(w.problems.size(), 1);
        EXPECT_TRUE(w.problems.first().startsWith("The serial line to the exchange is down "
                                                  "(/dev/ttyUSB0: Input/output error)."));
        EXPECT_EQ(w.notes.last(), "Not sent: the line is down");

        // the adapter is still away, then back
        w.link.refuseOpen = true;
        // A failed retry leaves the state at Lost and does not turn it into Down, the state of a
        // port that failed to open at the start.
        w.watch.retryTick();
        EXPECT_EQ(w.watch.state(), LinkWatch::State::Lost);
        w.link.refuseOpen = false;
        w.watch.retryTick();
        EXPECT_EQ(w.watch.state(), LinkWatch::State::Up);
        EXPECT_EQ(w.logged.last(), "Serial port /dev/ttyUSB0 is back");
        EXPECT_TRUE(w.watch.admit());
    }
}

// Runs on a hand-set clock, so ten minutes of flapping pass at once and the count of pairs comes
// out exact. The first pairs are logged line by line, the following ones are only counted, and a
// calm period brings back the line-by-line log.
TEST(LinkWatch, ADeviceThatKeepsFailingGetsOneSummaryLinePerTenMinutes)
{
    Watched w;
    ManualClock clock(QDateTime(QDate(2007, 3, 5), QTime(14, 3)));
    w.watch.setClock(clock);
    w.watch.start("/dev/ttyUSB0", 9600);
    // Lost, back after one retry, up for ten seconds: a pair every 12 s.
    auto flap = [&] {
        // The order makes each loss last 2 s and each return 10 s. The clock moves before
        // retryTick(), so the return carries a later time than the loss.
        w.link.loseLine("Input/output error");
        clock.advanceSecs(2);
        w.watch.retryTick();
        clock.advanceSecs(10);
    };
    // Three pairs are logged as they happen; then they give way to a summary.
    for (int i = 0; i < LinkWatch::FlapPairs; ++i)
        flap();
    ASSERT_EQ(w.logged.size(), 2 * LinkWatch::FlapPairs);
    EXPECT_EQ(w.logged.last(), "Serial port /dev/ttyUSB0 is back");
    // Going back 10 s undoes the up time at the end of flap() and gives the moment of the last
    // logged return. With three pairs from 14:03:00 the clock stands at 14:03:36, the return was
    // at 14:03:26, and the text is "14:03".
    const QString since = clock.now().addSecs(-10).toString("HH:mm");
    const qsizetype before = w.logged.size();
    int pairs = 0;
    // Counts pairs until a new log line appears; the limit of 100 ends the loop if none comes. The
    // 50th return falls at 14:13:26, exactly 600 s after the one at 14:03:26.
    while (w.logged.size() == before && pairs < 100) {
        flap();
        ++pairs;
    }
    // Ten minutes of pairs every 12 s: 50 of them, in one line.
    EXPECT_EQ(pairs, 50);
    ASSERT_EQ(w.logged.size(), before + 1);
    EXPECT_EQ(w.logged.last().toStdString(),
              QStringLiteral("Serial port /dev/ttyUSB0 lost and back %1 times since %2")
                  .arg(pairs)
                  .arg(since)
                  .toStdString());
    // A calm period, and the next loss is logged as it happens again.
    clock.advanceMs(LinkWatch::FlapWindowMs);
    // One more pair after the calm period must add two separate lines. The comparison below starts
    // at before + 1 to skip the summary line.
    flap();
    EXPECT_EQ(w.logged.mid(before + 1),
              QList<QByteArray>({"Serial port /dev/ttyUSB0 lost: Input/output error",
                                 "Serial port /dev/ttyUSB0 is back"}));
}

TEST(LinkWatch, AWriteFailureIsReportedOnceUntilAWriteSucceeds)
{
    Watched w;
    w.watch.start("/dev/ttyS0", 1200);
    // A text here makes every send fail with that reason, and an empty one lets sends succeed
    // again. The failure of "b" stays silent because "a" already reported it; the success of "c"
    // rearms the report, so "d" brings the second box.
    w.link.failWrites = "Resource temporarily unavailable";
    w.link.send("a");
    w.link.send("b");
    ASSERT_EQ(w.problems.size(), 1);
    EXPECT_EQ(w.problems.first(),
              "Cannot write to the serial port /dev/ttyS0: Resource temporarily unavailable.");
    w.link.failWrites.clear();
    w.link.send("c");
    w.link.failWrites = "Input/output error";
    w.link.send("d");
    EXPECT_EQ(w.problems.size(), 2);
}

// The owner of the link itself decides here, not the owner of its target: the link points to
// /dev/null each time, and only the foreign one is refused. The refusal comes before the port is
// touched, which the unchanged openCalls() shows.
TEST(LinkWatch, AnotherUsersLinkAtThePortsPathIsOpenedNeitherAtStartNorAfterALoss)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a link to another user needs root";
    QTemporaryDir world;
    ASSERT_TRUE(world.isValid());
    // QTemporaryDir makes a folder for its owner alone. Mode 01777 turns it into a shared one with
    // the sticky bit, like /tmp, where other users can place links.
    ASSERT_EQ(::chmod(QFile::encodeName(world.path()).constData(), 01777), 0);
    const QString port = world.filePath("ttyPBX");
    // Replaces whatever stands at the path. The old link has to go first, since QFile::link fails
    // on a name that exists. lchown changes the link; chown would follow it and change the owner
    // of /dev/null. A failed ASSERT in here leaves the lambda but not the test.
    auto place = [&](bool foreign) {
        QFile::remove(port);
        ASSERT_TRUE(QFile::link("/dev/null", port));
        if (foreign)
            ASSERT_EQ(::lchown(QFile::encodeName(port).constData(), 65534, 65534), 0);
    };
    place(false);
    Watched w;
    w.watch.start(port, 9600);
    ASSERT_EQ(w.watch.state(), LinkWatch::State::Up);
    ASSERT_EQ(w.link.openCalls(), 1);

    // The simulator ends; another user's link takes the path.
    w.link.loseLine("Input/output error");
    place(true);
    w.watch.retryTick();
    w.watch.retryTick();
    EXPECT_EQ(w.watch.state(), LinkWatch::State::Lost);
    EXPECT_EQ(w.link.openCalls(), 1);
    ASSERT_EQ(w.problems.size(), 1); // one box, not one per tick
    EXPECT_TRUE(w.problems.first().contains("link of the user"))
        << w.problems.first().toStdString();
    EXPECT_TRUE(w.watch.panelHint().contains("another user")) << w.watch.panelHint().toStdString();
    // The user's own link again: the line comes back.
    place(false);
    w.watch.retryTick();
    EXPECT_EQ(w.watch.state(), LinkWatch::State::Up);

    // A start on another user's link opens nothing and says why.
    place(true);
    // A fresh pair of link and watch, so the counts of opens and boxes start at zero. This line
    // has never been up, hence Down below where the first watch reported Lost.
    Watched s;
    s.watch.start(port, 9600);
    EXPECT_EQ(s.watch.state(), LinkWatch::State::Down);
    EXPECT_EQ(s.link.openCalls(), 0);
    ASSERT_EQ(s.problems.size(), 1);
    EXPECT_TRUE(s.problems.first().contains("another user may have put it there"));
}

// Uses the real serial link, so the kind of failure comes from the operating system. Just the
// start of the first message is compared, because the rest is the system's own wording.
TEST(LinkWatch, RealPortMissingOrWithoutAccessRights)
{
    QtSerialLink link;
    QStringList problems;
    LinkWatch watch(link, {});
    QObject::connect(&watch, &LinkWatch::problem, [&](const QString &t) { problems << t; });

    watch.start("/dev/vexa-no-such-adapter", 9600);
    EXPECT_FALSE(link.isOpen());
    EXPECT_EQ(link.openFailure(), SerialLink::OpenFailure::Missing);
    ASSERT_EQ(problems.size(), 1);
    EXPECT_TRUE(problems.first().startsWith("Cannot open the serial port "
                                            "/dev/vexa-no-such-adapter: "));
    EXPECT_EQ(watch.panelText(), "vexa-no-such-adapter down");

    // Root may open a file whatever its mode, so the second half would prove nothing. The checks
    // above have already run and still count.
    if (::geteuid() == 0)
        GTEST_SKIP() << "access rights do not stop root; the seam test covers the box";
    QTemporaryDir dir;
    const QString device = dir.filePath("ttyLOCKED");
    QFile f(device);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // Takes away every right, the owner's included, so opening the file is refused even to the
    // user who has just created it.
    ASSERT_TRUE(f.setPermissions(QFileDevice::Permissions{}));
    problems.clear();
    watch.start(device, 9600);
    EXPECT_EQ(link.openFailure(), SerialLink::OpenFailure::Denied);
    ASSERT_EQ(problems.size(), 1);
    EXPECT_TRUE(problems.first().contains("no access to the device"))
        << problems.first().toStdString();
}

TEST(QueuedBoxes, ShowsAfterTheHandlerReturnsOneAtATimeWithoutRepeats)
{
    // Plays a box that stays open for a while. Posting from inside error() and then running the
    // event loop imitates a modal dialog, during which further failures arrive. The check for size
    // 1 limits this to the first box; without it each box would post again.
    struct SlowDialogs : ScriptedDialogs {
        QueuedBoxes *boxes = nullptr;
        void error(const QString &t) override
        {
            ScriptedDialogs::error(t);
            // while the first box is open the same failure and a new one come in
            if (shown.size() == 1) {
                boxes->post("disk full");
                boxes->post("log failed");
                QCoreApplication::processEvents();
                EXPECT_EQ(shown.size(), 1); // no second box on top of the first
            }
        }
    } dialogs;
    QueuedBoxes boxes(dialogs);
    dialogs.boxes = &boxes;

    // Two equal posts give one box. The "disk full" posted while that box is open is dropped too,
    // and "log failed" waits until it closes, so a single processEvents() ends with exactly two
    // boxes shown.
    boxes.post("disk full");
    boxes.post("disk full");
    EXPECT_TRUE(dialogs.shown.isEmpty()); // nothing while the handler runs
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogs.shown, (QStringList{"error: disk full", "error: log failed"}));
    EXPECT_TRUE(boxes.waiting().isEmpty());
}

TEST(HoldBound, TheHoldEndsByItselfPastItsSizeOrItsTime)
{
    enum Bound { Size, Time };
    // Each bound gets its own clock, screen and files, so the bytes or minutes of the first round
    // cannot end the hold of the second.
    for (Bound bound : {Size, Time}) {
        SCOPED_TRACE(bound == Size ? "size" : "time");
        QTemporaryDir dir;
        ManualClock clock(QDateTime(QDate(2007, 3, 5), QTime(12, 0)));
        TerminalScreen screen;
        CaptureFiles files(dir.path(), clock);
        ASSERT_TRUE(files.switchOnForToday().isEmpty());
        ReceivePath rx(screen, &files);
        HoldBound holdBound(rx, clock);
        QStringList why;
        QObject::connect(&holdBound, &HoldBound::ended, [&](const QString &t) { why << t; });

        rx.CaptureClick(); // the operator scrolls up
        ASSERT_TRUE(rx.captureView());
        const QByteArray line = QByteArray(62, 'x') + "\r\n"; // 64 bytes
        auto feed = [&](int lines) {
            for (int i = 0; i < lines; ++i) {
                rx.SerialPortNG1RxClusterEvent(line);
                holdBound.check();
            }
        };
        if (bound == Size) {
            // With 1 MiB and 64 bytes a line, 16384 lines fill the hold. Feeding 16383 leaves it
            // 64 bytes short, and the 9 minutes stay below the time bound as well, so the single
            // line that follows is what ends the hold.
            feed(HoldBound::MaxBytes / 64 - 1);
            clock.advanceSecs(9 * 60);
            holdBound.check();
            EXPECT_TRUE(rx.captureView()); // one line short of 1 MiB, 9 minutes
            feed(1);
        } else {
            feed(10);
            // At 599 s the hold still stands and one second later it ends, so the time bound takes
            // effect on reaching 600 s, not after it.
            clock.advanceSecs(10 * 60 - 1);
            holdBound.check();
            EXPECT_TRUE(rx.captureView());
            clock.advanceSecs(1);
            holdBound.check();
        }
        EXPECT_FALSE(rx.captureView());
        ASSERT_EQ(why.size(), 1);
        EXPECT_TRUE(why.first().startsWith("Hold ended")) << why.first().toStdString();
        // the replay ran: the held lines are on the screen and in the file
        const int lines = bound == Size ? int(HoldBound::MaxBytes / 64) : 10;
        // The extra line is the empty current line left after the last line feed. The file has
        // none, so its size is exactly 64 bytes for each held line.
        EXPECT_EQ(screen.lineCount(), lines + 1);
        EXPECT_EQ(QFileInfo(files.capturePath()).size(), qint64(lines) * 64);
        EXPECT_TRUE(rx.captureBuffer().isEmpty());
        // Another check after the end must stay quiet, otherwise the operator would be told again
        // at each check.
        holdBound.check();
        EXPECT_EQ(why.size(), 1);
    }
}

TEST(EventLoopWaiter, APauseSleepsAndStillHandlesEvents)
{
    EventLoopWaiter waiter;
    bool handled = false;
    // Due after 100 ms, well inside the pause of 1000 ms, so it fires only if the pause keeps the
    // event loop running.
    QTimer::singleShot(100, [&] { handled = true; });
    QElapsedTimer wall;
    wall.start();
    const qint64 cpuBefore = cpuMs();
    waiter.pause(1000);
    const qint64 cpu = cpuMs() - cpuBefore;
    // The two limits belong together. The pause must last its time, with 10 ms allowed for timer
    // rounding, and may use less than 50 ms of CPU, where a spinning loop would use close to 1000.
    EXPECT_GE(wall.elapsed(), 990);
    EXPECT_TRUE(handled);
    EXPECT_LT(cpu, 50) << "a 1000 ms pause cost " << cpu << " ms of CPU";
}
