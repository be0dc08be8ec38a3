/*
 * Follows a serial port from the list to the choice made at start: building the list, advising on
 * access, probing a path, choosing by remembered path or saved index, and refusing other users'
 * links and nodes in shared folders. GetCommPorts and ChoosePortAtStart can be given their sources
 * as arguments, so tables of made-up paths drive them; without these they use the real environment
 * and devices. The remaining tests work on real device files and temporary folders and expect a
 * Linux system.
 */
#include "terminal/core/CommPorts.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

TEST(GetCommPorts, EnvironmentFirstThenSystemPortsByNameWithoutDuplicates)
{
    struct Case {
        const char *name;
        QByteArray env;
        QStringList system;
        QStringList expected;
    };
    // In the last entry the text splits at the colons into five parts. The two empty ones and the
    // second /tmp/pbx are dropped, and the system's /dev/ttyS1 is not listed again. Sorting
    // applies to the system's ports only and compares numbers by value, or ttyS10 would come
    // before ttyS2.
    const QList<Case> cases = {
        {"NoneAtAll", "", {}, {}},
        {"EnvironmentOrderKept",
         "/tmp/z:/dev/pts/7:/tmp/a",
         {},
         {"/tmp/z", "/dev/pts/7", "/tmp/a"}},
        {"SystemSortedNumbersAsNumbers",
         "",
         {"/dev/ttyUSB0", "/dev/ttyS10", "/dev/ttyS2", "/dev/ttyACM0", "/dev/ttyS0"},
         {"/dev/ttyACM0", "/dev/ttyS0", "/dev/ttyS2", "/dev/ttyS10", "/dev/ttyUSB0"}},
        {"EnvironmentBeforeSystemAndOnce",
         "/dev/ttyS1::/tmp/pbx:/tmp/pbx:",
         {"/dev/ttyS1", "/dev/ttyS0"},
         {"/dev/ttyS1", "/tmp/pbx", "/dev/ttyS0"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GetCommPorts(c.env, c.system), c.expected) << c.name;
}

TEST(GetCommPorts, ReadsTheEnvironment)
{
    const QByteArray old = qgetenv("VEXAPBX_PORTS");
    qputenv("VEXAPBX_PORTS", "/tmp/vexa-sim-b:/tmp/vexa-sim-a");
    const QStringList ports = GetCommPorts();
    // At least two, not exactly two: the ports of the machine running the test may follow.
    ASSERT_GE(ports.size(), 2);
    EXPECT_EQ(ports[0], QStringLiteral("/tmp/vexa-sim-b"));
    EXPECT_EQ(ports[1], QStringLiteral("/tmp/vexa-sim-a"));
    // A null value means the variable was not set at all, which differs from set but empty, so it
    // is removed again instead of being set to nothing.
    if (old.isNull())
        qunsetenv("VEXAPBX_PORTS");
    else
        qputenv("VEXAPBX_PORTS", old);
}

TEST(PortAccessAdvice, NamesAGroupOnlyWhenItMayReadAndWriteAndNeverRoot)
{
    struct Case {
        const char *name;
        DeviceAccess access;
        const char *expected;  // in the advice
        const char *forbidden; // never in the advice
    };
    // The group counts as able to use the port only with both its bits, 060. Mode 0620 gives it
    // 020 and 0640 gives it 040, so joining the group would not help and must not be advised. For
    // the groups root and tty joining is not advised even at 0660.
    const QList<Case> cases = {
        {"DialoutGroupMayUse",
         {true, 0660, "root", "dialout"},
         "usermod -aG dialout $USER",
         "chgrp"},
        {"OtherGroupMayUse",
         {true, 0660, "root", "uucp"},
         "membership in the group uucp",
         "dialout"},
        {"OwnerOnly", {true, 0600, "root", "root"}, "open to its owner root only", "-aG root"},
        {"OwnerOnlyOtherGroup",
         {true, 0620, "alice", "tty"},
         "open to its owner alice only",
         "-aG tty"},
        {"GroupMayOnlyRead",
         {true, 0640, "root", "dialout"},
         "chmod 660 /dev/ttyUSB0",
         "membership in the group dialout"},
        {"GroupRootMayUse", {true, 0660, "root", "root"}, "the group root only", "-aG root"},
        // Joining tty lets a user write every terminal.
        {"GroupTtyMayUse", {true, 0660, "root", "tty"}, "the group tty only", "-aG tty"},
        {"NotExamined", {}, "udev rule", "-aG root"},
    };
    for (const Case &c : cases) {
        const QString advice = PortAccessAdvice("/dev/ttyUSB0", c.access);
        EXPECT_TRUE(advice.contains(c.expected)) << c.name << ": " << advice.toStdString();
        EXPECT_FALSE(advice.contains(c.forbidden)) << c.name << ": " << advice.toStdString();
    }
}

TEST(PortAccessAdvice, ReadsTheDevicesModeOwnerAndGroup)
{
    const DeviceAccess tty = ReadDeviceAccess("/dev/null");
    ASSERT_TRUE(tty.found);
    // Only the permission bits are kept; the file type that stat also puts into the mode is masked
    // out.
    EXPECT_EQ(tty.mode, 0666u);
    EXPECT_EQ(tty.owner, "root");
    EXPECT_EQ(tty.group, "root");
    EXPECT_FALSE(ReadDeviceAccess("/dev/no-such-device-here").found);
}

TEST(ChoosePortAtStart, TheRememberedPathWinsOverTheIndexAndAGoneDeviceIsNotReplaced)
{
    const QStringList today = {"/tmp/ttyPBX", "/dev/ttyS0", "/dev/ttyUSB0"};
    // Stands in for the real probe. It reports even the listed /dev/ttyUSB0 as missing, and that
    // port is still chosen below: a path in today's list is taken without regard to the probe.
    auto probe = [](const QString &path) {
        if (path == "/dev/serial/by-id/usb-adapter")
            return PortPresence::Device;
        if (path == "/dev/pts/4")
            return PortPresence::PseudoTerminal;
        return PortPresence::Missing;
    };
    struct Case {
        const char *name;
        int savedIndex;
        // Three states: no value when nothing was ever saved, an empty string when the user chose
        // no port, otherwise the path.
        std::optional<QString> remembered;
        int index;
        QString missing;
    };
    // The saved index counts only when no path is remembered: 1 then picks /dev/ttyS0, while 3
    // lies past the last index 2 and gives -1. With a path remembered, index 0 is not used even if
    // that path is gone.
    const QList<Case> cases = {
        {"NoSettingsAtAll", -1, std::nullopt, -1, {}},
        {"OlderFolderIndexAlone", 1, std::nullopt, 1, {}},
        {"OlderFolderIndexOutOfRange", 3, std::nullopt, -1, {}},
        {"NoneChosen", 0, QString(), -1, {}},
        {"PathAtAnotherIndex", 0, "/dev/ttyUSB0", 2, {}},
        {"GoneDeviceNotReplacedByTheIndex", 0, "/tmp/ttyGONE", -1, "/tmp/ttyGONE"},
        {"PseudoTerminalNotNamedToday", 1, "/dev/pts/4", -1, "/dev/pts/4"},
        {"ListedPseudoTerminalOpens", 1, "/tmp/ttyPBX", 0, {}},
    };
    for (const Case &c : cases) {
        const PortAtStart r = ChoosePortAtStart(today, c.savedIndex, c.remembered, probe);
        EXPECT_EQ(r.ports, today) << c.name;
        EXPECT_EQ(r.index, c.index) << c.name;
        EXPECT_EQ(r.missing, c.missing) << c.name;
        EXPECT_EQ(r.note().isEmpty(), c.missing.isEmpty()) << c.name;
        // Only a first start learns "none chosen"; the device an older
        // folder's index names today is not made the choice.
        EXPECT_EQ(r.rememberNow, !c.remembered.has_value() && c.savedIndex < 0) << c.name;
        EXPECT_EQ(r.path(), c.index >= 0 ? today[c.index] : QString()) << c.name;
    }
    // A device the system does not list is added to the list and chosen.
    const PortAtStart byId =
        ChoosePortAtStart(today, 0, QString("/dev/serial/by-id/usb-adapter"), probe);
    // Added at the end, so the indexes of the listed ports stay valid and the new one gets 3.
    EXPECT_EQ(byId.ports, today + QStringList{"/dev/serial/by-id/usb-adapter"});
    EXPECT_EQ(byId.index, 3);
    EXPECT_TRUE(ChoosePortAtStart(today, 0, QString("/tmp/ttyGONE"), probe)
                    .note()
                    .contains("/tmp/ttyGONE"));
    // A pseudo-terminal named again at this start (--port) is the one chosen.
    const PortAtStart named =
        ChoosePortAtStart(today, 1, QString("/dev/pts/4"), probe, {"/dev/pts/4"});
    // The table above has the same path without the last argument, and there it ends up as
    // missing.
    EXPECT_EQ(named.path(), "/dev/pts/4");
    EXPECT_TRUE(named.missing.isEmpty());
}

TEST(ChoosePortAtStart, TheRememberedPathRoundTripsAndRealDevicesAreProbed)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_EQ(LoadRememberedPort(dir.path()), std::nullopt);
    // The letter outside ASCII shows that the path keeps its characters through saving and
    // loading.
    ASSERT_EQ(SaveRememberedPort(dir.path(), "/dev/serial/by-id/usb-FTDI_ß-if00"), "");
    EXPECT_EQ(LoadRememberedPort(dir.path()), QString("/dev/serial/by-id/usb-FTDI_ß-if00"));
    ASSERT_EQ(SaveRememberedPort(dir.path(), ""), "");
    // A saved empty choice loads as an empty string, not as no value; otherwise the next start
    // would fall back to the index.
    EXPECT_EQ(LoadRememberedPort(dir.path()), QString());
    EXPECT_NE(SaveRememberedPort(dir.path() + "/no/such/folder", "/dev/ttyS0"), "");

    EXPECT_EQ(ProbePort("/dev/null"), PortPresence::Device);
    EXPECT_EQ(ProbePort(dir.filePath("gone")), PortPresence::Missing);
    // a file in the device's place is not opened
    EXPECT_EQ(ProbePort(dir.path() + "/SerialPort.txt"), PortPresence::Missing);
    EXPECT_EQ(ProbePort(dir.path()), PortPresence::Missing);
    EXPECT_EQ(ProbePort("/dev/ptmx"), PortPresence::PseudoTerminal);
    // A link to a pseudo-terminal is one too.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const QString link = dir.filePath("ttyPBX");
    ASSERT_TRUE(QFile::link(QString::fromLocal8Bit(::ptsname(master)), link));
    // The bare number is reused by the next terminal window; a link by name
    // (the simulator's --link) is made again by its owner and is opened.
    EXPECT_EQ(ProbePort(QString::fromLocal8Bit(::ptsname(master))), PortPresence::PseudoTerminal);
    EXPECT_EQ(ProbePort(link), PortPresence::Device);
    // No probe is passed, so the real one follows the link. The master must stay open until here,
    // because the terminal's device node goes away with it.
    const PortAtStart linked = ChoosePortAtStart({"/dev/ttyS0"}, 0, link);
    EXPECT_EQ(linked.path(), link);
    EXPECT_TRUE(linked.missing.isEmpty());
    ::close(master);
}

TEST(UntrustedPortReason, AnotherUsersLinkOrNodeInAFolderEveryoneMayWriteIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a link to another user needs root";
    QTemporaryDir world, own;
    ASSERT_TRUE(world.isValid() && own.isValid());
    // One folder is open to everyone with the sticky bit, like /tmp; the other can be written by
    // its owner alone. The same kind of foreign link is refused in the first and accepted in the
    // second.
    ASSERT_EQ(::chmod(QFile::encodeName(world.path()).constData(), 01777), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(own.path()).constData(), 0755), 0);
    const uid_t other = 65534;
    auto link = [](const QString &target, const QString &at, bool foreign) {
        EXPECT_TRUE(QFile::link(target, at)) << at.toStdString();
        // lchown changes the link itself; chown would follow it and give the device behind it to
        // the other user.
        if (foreign)
            EXPECT_EQ(::lchown(QFile::encodeName(at).constData(), other, other), 0);
        return at;
    };
    const QString foreignInWorld = link("/dev/urandom", world.filePath("ttyPBX"), true);
    // Root's own link leading to the foreign one: looking at the first hop alone would accept it.
    const QString mineToForeign = link(foreignInWorld, world.filePath("ttyMINE"), false);
    const QString foreignInOwn = link("/dev/null", own.filePath("ttyPBX"), true);
    const QString mineInWorld = link("/dev/null", world.filePath("ttyOK"), false);
    const QString node = world.filePath("ttyNODE");
    ASSERT_EQ(::mknod(QFile::encodeName(node).constData(), S_IFCHR | 0666, makedev(1, 3)), 0);
    ASSERT_EQ(::chown(QFile::encodeName(node).constData(), other, other), 0);
    QFile plain(world.filePath("file"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    ASSERT_EQ(::chown(QFile::encodeName(plain.fileName()).constData(), other, other), 0);

    struct Case {
        QString path;
        // The user for whom the path is judged, passed in so that one run as root can try several.
        uid_t self;
        const char *refusedFor; // a word of the reason, or null: opened
    };
    // The owner is compared with self: the link owned by 65534 is refused for 1000 and accepted
    // for 65534. Missing paths and plain files get no reason here, since this check speaks only
    // about links and device nodes.
    const QList<Case> cases = {
        {foreignInWorld, 1000, "link of the user"},
        {mineToForeign, 0, "link of the user"}, // the second hop is another user's
        {node, 1000, "device node of the user"},
        {foreignInWorld, other, nullptr}, // that user's own link
        {foreignInOwn, 1000, nullptr},    // a folder not everyone may write
        {mineInWorld, 0, nullptr},
        {"/dev/null", 1000, nullptr},
        {world.filePath("gone"), 1000, nullptr}, // missing: told elsewhere
        {plain.fileName(), 1000, nullptr},       // no device: not opened anyway
    };
    for (const Case &c : cases) {
        const QString why = UntrustedPortReason(c.path, c.self);
        if (!c.refusedFor) {
            EXPECT_EQ(why, "") << c.path.toStdString();
            continue;
        }
        EXPECT_TRUE(why.contains(c.refusedFor))
            << c.path.toStdString() << ": " << why.toStdString();
        // The reason must also name the place in the shared folder, so the user can find the link
        // or node it is about.
        EXPECT_TRUE(why.contains(world.path())) << why.toStdString();
    }
}
