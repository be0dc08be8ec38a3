// Where the console keeps its files: its own folders when it runs from them,
// the user's data folder when it is installed under a prefix.
#include "common/core/ConsoleFolders.h"

#include "TestFiles.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{

// The environment starts empty, so the HOME and XDG_DATA_HOME of whoever runs the tests can't leak
// into a result.
QProcessEnvironment Env(const QString &home, const QString &xdg = {})
{
    QProcessEnvironment e;
    e.insert("HOME", home);
    // A null string leaves the variable unset, while an empty but non-null one sets it to nothing.
    // The XDG test needs both cases, so isEmpty() would not do here.
    if (!xdg.isNull())
        e.insert("XDG_DATA_HOME", xdg);
    return e;
}

// A scratch directory tree that is deleted with everything in it when the test's Tree goes out of
// scope. mkdir() also makes missing parents and returns the full path, so it can stand directly as
// an argument.
struct Tree {
    QTemporaryDir dir;
    QString path(const QString &rel) const { return dir.path() + '/' + rel; }
    QString mkdir(const QString &rel) const
    {
        QDir().mkpath(path(rel));
        return path(rel);
    }
};

} // namespace

TEST(ConsoleFolders, TheProgramsOwnFolderUnlessInstalledUnderAPrefix)
{
    Tree t;
    const QString home = t.mkdir("home");
    const QString start = t.mkdir("start");
    // Where a row uses a comma expression, the first mkdir() runs only for its effect on disk, and
    // the last one's path becomes programDir.
    struct Case {
        const char *name;
        QString programDir;
        bool installed;
    } cases[] = {
        // a build tree: bin/ without share/vexapbx beside it
        {"build tree", t.mkdir("build/bin"), false},
        // a copied folder that is not called bin
        {"copied folder", t.mkdir("vexa"), false},
        // a folder beside share/vexapbx that is not the prefix's bin
        {"not bin", (t.mkdir("opt/share/vexapbx"), t.mkdir("opt/libexec")), false},
        // a prefix whose share/ is another program's
        {"other share", (t.mkdir("other/share/else"), t.mkdir("other/bin")), false},
        // /usr, /usr/local, or an unpacked package
        {"installed", (t.mkdir("usr/share/vexapbx"), t.mkdir("usr/bin")), true},
    };
    for (const Case &c : cases) {
        // The start folder differs from every programDir, so the checks below can tell which of
        // the two a field was taken from.
        const ConsoleFolders f = ConsoleFolders::Decide(c.programDir, start, Env(home));
        EXPECT_EQ(f.installed, c.installed) << c.name;
        if (c.installed) {
            const QString data = home + "/.local/share/vexapbx";
            EXPECT_EQ(f.work, data) << c.name;
            EXPECT_EQ(f.trees, data) << c.name;
            // Order matters: the user's data folder comes before the shipped one, and docFolder()
            // is expected to prefer it.
            EXPECT_EQ(f.docRoots, QStringList({data, t.path("usr/share/vexapbx")})) << c.name;
            EXPECT_EQ(f.manual, t.path("usr/share/vexapbx/manual/index.html")) << c.name;
        } else {
            // Run from its own folders, the console works where it was started but looks for its
            // trees, documents and manual beside the program.
            EXPECT_EQ(f.work, start) << c.name;
            EXPECT_EQ(f.trees, c.programDir) << c.name;
            EXPECT_EQ(f.docRoots, QStringList{c.programDir}) << c.name;
            EXPECT_EQ(f.manual, c.programDir + "/manual/index.html") << c.name;
        }
    }
}

TEST(ConsoleFolders, TheDataFolderFollowsAnAbsoluteXdgDataHome)
{
    Tree t;
    t.mkdir("usr/share/vexapbx");
    const QString bin = t.mkdir("usr/bin");
    const QString home = t.mkdir("home");
    // QString() and "" differ only in being null, which Env() turns into unset and empty. The last
    // row ends in a slash, and the expected path still has just one before vexapbx. Its xdg folder
    // is never created, so the choice can't depend on it existing.
    struct Case {
        QString xdg;
        QString data;
    } cases[] = {
        {QString(), home + "/.local/share/vexapbx"},       // unset
        {"", home + "/.local/share/vexapbx"},              // empty
        {"relative/data", home + "/.local/share/vexapbx"}, // not absolute: ignored
        {t.path("xdg") + "/", t.path("xdg/vexapbx")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ConsoleFolders::Decide(bin, home, Env(home, c.xdg)).work, c.data)
            << c.xdg.toStdString();
}

TEST(ConsoleFolders, DocumentationFromTheUsersDocFirstThenTheShippedOne)
{
    Tree t;
    t.mkdir("usr/share/vexapbx/Doc/ODDB");
    t.mkdir("usr/share/vexapbx/Doc/EDB");
    const QString home = t.mkdir("home");
    const QString data = home + "/.local/share/vexapbx";
    // Doc/EDB now exists in both places, Doc/ODDB only in the shipped folder and Doc/Docu in
    // neither, which gives one case for each lookup outcome below.
    QDir().mkpath(data + "/Doc/EDB");
    const ConsoleFolders f = ConsoleFolders::Decide(t.mkdir("usr/bin"), home, Env(home));
    EXPECT_EQ(f.docFolder("Doc/EDB"), data + "/Doc/EDB");
    EXPECT_EQ(f.docFolder("Doc/ODDB"), t.path("usr/share/vexapbx/Doc/ODDB"));
    // in neither: where the operator would put it
    EXPECT_EQ(f.docFolder("Doc/Docu"), data + "/Doc/Docu");
}

TEST(ConsoleFolders, AnInstalledConsoleMakesItsDataFolderOnceAndWorksInIt)
{
    Tree t;
    t.mkdir("usr/share/vexapbx");
    const QString home = t.mkdir("home");
    // PrepareFolders() changes the current directory of the whole process. It has to be put back
    // at the end, or later tests would start inside a temporary folder that is already deleted.
    const QString before = QDir::currentPath();
    const ConsoleFolders f = ConsoleFolders::Decide(t.mkdir("usr/bin"), home, Env(home));

    DataFolderReady r = PrepareFolders(f);
    EXPECT_TRUE(r.error.isEmpty()) << r.error.toStdString();
    EXPECT_TRUE(r.created);
    EXPECT_TRUE(QFileInfo(f.work).isDir());
    EXPECT_EQ(QDir::currentPath(), f.work);
    // open to the user alone, whatever the umask
    const QFileDevice::Permissions mode = QFileInfo(f.work).permissions();
    // In Qt's permission flags 0x0077 covers read, write and execute for group and others, and
    // 0x7000 covers the same three for the owner. Together the two checks amount to mode 0700.
    EXPECT_EQ(mode & QFileDevice::Permissions(0x0077), QFileDevice::Permissions{});
    EXPECT_EQ(mode & QFileDevice::Permissions(0x7000),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // the start-up box names the folder, Linemap and the shipped sample
    const QString advice = f.missingCosDatAdvice();
    EXPECT_TRUE(advice.contains("linemap --cos " + f.work + " RCFILE")) << advice.toStdString();
    EXPECT_TRUE(advice.contains("cp " + t.path("usr/share/vexapbx") + "/cos.dat " + f.work))
        << advice.toStdString();
    // A console using its own folder gets an empty string, meaning there is no advice to show.
    EXPECT_TRUE(ConsoleFolders::OwnFolder(home, home).missingCosDatAdvice().isEmpty());

    // The second call finds the folder already there: that is no error, but created must be false,
    // so a caller can tell the first run from later ones.
    r = PrepareFolders(f);
    EXPECT_TRUE(r.error.isEmpty());
    EXPECT_FALSE(r.created);
    QDir::setCurrent(before);
}

TEST(ConsoleFolders, ADataFolderThatCannotBeMadeIsAnErrorNamingIt)
{
    Tree t;
    t.mkdir("usr/share/vexapbx");
    // .local is a file, so .local/share/vexapbx cannot be made
    const QString home = t.mkdir("home");
    // A regular file blocks the path even for root, which a folder with its write permission
    // removed would not.
    WriteFile(home + "/.local", "x");
    const ConsoleFolders f = ConsoleFolders::Decide(t.mkdir("usr/bin"), home, Env(home));
    const DataFolderReady r = PrepareFolders(f);
    EXPECT_FALSE(r.created);
    // The message is compared whole and names the full data folder, not the .local component that
    // blocked it.
    EXPECT_EQ(r.error, "Cannot create the data folder " + f.work + ".");
}

TEST(ConsoleFolders, RunFromItsOwnFolderNothingIsMadeOrEntered)
{
    Tree t;
    const QString before = QDir::currentPath();
    // Neither the start folder nor home exists on disk here, so creating home or entering another
    // directory would show in the checks below.
    const ConsoleFolders f =
        ConsoleFolders::Decide(t.mkdir("build/bin"), t.path("nowhere"), Env(t.path("home")));
    const DataFolderReady r = PrepareFolders(f);
    EXPECT_FALSE(r.created);
    EXPECT_TRUE(r.error.isEmpty());
    EXPECT_EQ(QDir::currentPath(), before);
    EXPECT_FALSE(QFileInfo::exists(t.path("home")));
}

TEST(ConsoleFolders, TheManualsBoxSaysWhetherTheFileOrAnOpenerIsMissing)
{
    // The flag picks the message: false reports the file itself as missing and must not mention a
    // browser, true reports that nothing can open it. The second text still gives the path, so the
    // user can open the manual by hand.
    const QString missing = ManualOpenFailure("/usr/share/vexapbx/manual/index.html", false);
    EXPECT_TRUE(
        missing.startsWith("Cannot open the help file /usr/share/vexapbx/manual/index.html"))
        << missing.toStdString();
    EXPECT_FALSE(missing.contains("browser"));
    const QString noBrowser = ManualOpenFailure("/usr/share/vexapbx/manual/index.html", true);
    EXPECT_FALSE(noBrowser.contains("Cannot open the help file")) << noBrowser.toStdString();
    EXPECT_TRUE(noBrowser.contains("No web browser or opener"));
    EXPECT_TRUE(noBrowser.contains("/usr/share/vexapbx/manual/index.html"));
    EXPECT_TRUE(noBrowser.contains("xdg-utils"));
}
