#include "settings/core/ViewSettings.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include "SettingsFolder.h"

using ViewIni = SettingsFolder;

// No View.ini: both gutters off, as the windows have always started.
// Values as a hand edit may write them; anything unreadable is off.
TEST_F(ViewIni, MissingOrHandWrittenValuesReadAsTheOperatorMeantThem)
{
    EXPECT_EQ(LoadViewSettings(dir.path()), ViewSettings());
    const struct {
        const char *value;
        bool on;
    } cases[] = {{"true", true},   {"1", true},  {" Yes ", true}, {"TRUE", true},
                 {"false", false}, {"0", false}, {"", false},     {"on\x01", false}};
    for (const auto &c : cases) {
        write(ViewIniName,
              QByteArray("[Times]\r\nTerminal=") + c.value + "\r\nArchive=" + c.value + "\r\n");
        const ViewSettings v = LoadViewSettings(dir.path());
        EXPECT_EQ(v.terminalTimes, c.on) << c.value;
        EXPECT_EQ(v.archiveTimes, c.on) << c.value;
    }
}

// Each switch writes its own key and leaves the other and every key it does
// not know (a later version's, a hand edit's) as they were.
TEST_F(ViewIni, EachSwitchKeepsItsKeyAndEveryOther)
{
    write(ViewIniName, "[Later]\nColour=blue\n[Times]\nArchive=true\nWidth=13\n");
    ASSERT_EQ(SaveViewSetting(dir.path(), TerminalTimesKey, true), QString());
    EXPECT_EQ(LoadViewSettings(dir.path()), (ViewSettings{true, true}));
    ASSERT_EQ(SaveViewSetting(dir.path(), ArchiveTimesKey, false), QString());
    EXPECT_EQ(LoadViewSettings(dir.path()), (ViewSettings{true, false}));
    const QByteArray text = read(ViewIniName);
    EXPECT_TRUE(text.contains("Colour=blue")) << text.toStdString();
    EXPECT_TRUE(text.contains("Width=13")) << text.toStdString();
    EXPECT_EQ(files(), QStringList{ViewIniName});
}

// A file as a text editor saves it (a byte-order mark, CR LF, a comment, a
// key with a blank, a value in the local code page): the switch is kept,
// nothing is said, and only the switched value changes.
TEST_F(ViewIni, AFileSavedByAnEditorIsWrittenWithoutComplaint)
{
    const QByteArray head = "\xEF\xBB\xBF; kept by hand\r\n[Times]\r\nArchive=true\r\n";
    const QByteArray tail = "\r\n[Other]\r\nFont Size=12\r\nName=\xCF\xE5\xF8\xEE\r\n";
    write(ViewIniName, head + tail);
    EXPECT_EQ(LoadViewSettings(dir.path()), (ViewSettings{false, true}));
    for (const bool on : {true, false}) {
        EXPECT_EQ(SaveViewSetting(dir.path(), TerminalTimesKey, on), QString());
        EXPECT_EQ(LoadViewSettings(dir.path()), (ViewSettings{on, true}));
        EXPECT_EQ(read(ViewIniName),
                  head + (on ? "Terminal=true\r\n" : "Terminal=false\r\n") + tail);
    }
    EXPECT_EQ(files(), QStringList{ViewIniName});
}

// Where the choice cannot be kept (View.ini a folder, the working folder
// on a file system mounted read-only), the save says so and why.
TEST_F(ViewIni, AChoiceThatCannotBeKeptSaysSo)
{
    QDir(dir.path()).mkdir(ViewIniName);
    EXPECT_TRUE(SaveViewSetting(dir.path(), TerminalTimesKey, true).contains(ViewIniName));
    QDir(dir.path()).rmdir(ViewIniName);

    // The disk full as the new text is written (a file-size limit stands in
    // for it): the old file stays, and the save says so.
    const QByteArray old = "; " + QByteArray(300, 'c') + "\n[Times]\nTerminal=false\n";
    write(ViewIniName, old);
    {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit saved;
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit small = saved;
        small.rlim_cur = 200;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        const QString err = SaveViewSetting(dir.path(), TerminalTimesKey, true);
        setrlimit(RLIMIT_FSIZE, &saved);
        EXPECT_TRUE(err.contains(ViewIniName)) << err.toStdString();
    }
    EXPECT_EQ(read(ViewIniName), old);
    EXPECT_EQ(files(), QStringList{ViewIniName});

    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to mount a read-only folder";
    const QString ro = path("ro");
    QDir().mkpath(ro);
    ASSERT_EQ(::mount("tmpfs", ro.toLocal8Bit().constData(), "tmpfs", 0, "size=64k"), 0)
        << strerror(errno);
    struct Unmount {
        QString p;
        ~Unmount() { ::umount2(p.toLocal8Bit().constData(), MNT_DETACH); }
    } unmount{ro};
    {
        QFile f(ro + "/" + ViewIniName);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Times]\nTerminal=false\n");
    }
    ASSERT_EQ(
        ::mount(nullptr, ro.toLocal8Bit().constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0)
        << strerror(errno);
    const QString err = SaveViewSetting(ro, TerminalTimesKey, true);
    EXPECT_TRUE(err.contains(ViewIniName)) << err.toStdString();
    EXPECT_EQ(LoadViewSettings(ro), ViewSettings());
}

// A folder the file cannot be written to says so; nothing else changes.
TEST_F(ViewIni, AFailedSaveSaysWhy)
{
    const QString notAFolder = path("file");
    write("file", "x");
    const QString err = SaveViewSetting(notAFolder, TerminalTimesKey, true);
    EXPECT_TRUE(err.contains(ViewIniName)) << err.toStdString();
    EXPECT_EQ(LoadViewSettings(notAFolder), ViewSettings());
}
