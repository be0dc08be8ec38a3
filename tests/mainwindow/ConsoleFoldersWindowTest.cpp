// The main window on the folders ConsoleFolders decides: an installed
// console keeps everything in the user's data folder, says where it is and
// where cos.dat belongs; the help launcher and F1 open the manual.

#include "ConsoleHarness.h"
#include "TestFiles.h"

#include "common/core/ConsoleFolders.h"
#include "terminal/core/MemorySerialLink.h"
#include "terminal/ui/TForm1.h"
#include "terminal/ui/TerminalView.h"
#include "viewers/ui/TForm3.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace
{

// Stands in for the desktop's browser.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened << url; }
};

class ConsoleFoldersWindowTest : public ::testing::Test, protected ConsoleHarness
{
protected:
    QTemporaryDir root;
    UrlRecorder browser;

    void SetUp() override
    {
        qputenv("VEXAPBX_PORTS", "/dev/vexa-test-port");
        QDesktopServices::setUrlHandler("file", &browser, "open");
    }
    void TearDown() override { QDesktopServices::unsetUrlHandler("file"); }

    // An installed console: PREFIX/bin with PREFIX/share/vexapbx, a home.
    ConsoleFolders installed()
    {
        QDir().mkpath(root.filePath("usr/share/vexapbx/Doc/ODDB"));
        QDir().mkpath(root.filePath("usr/bin"));
        QProcessEnvironment env;
        env.insert("HOME", root.filePath("home"));
        return ConsoleFolders::Decide(root.filePath("usr/bin"), root.filePath("home"), env);
    }
};

} // namespace

TEST_F(ConsoleFoldersWindowTest, AnInstalledConsoleKeepsEverythingInTheDataFolder)
{
    const ConsoleFolders f = installed();
    ASSERT_TRUE(f.installed);
    ASSERT_TRUE(PrepareFolders(f).created);
    MemorySerialLink link;
    TForm1::Options o = options(&link);
    o.workDir.clear();
    o.programDir.clear();
    o.folders = f;
    o.dataFolderCreated = true;
    TForm1 form(o);

    const QString data = root.filePath("home/.local/share/vexapbx");
    // The missing cos.dat: the usual warning, then where it belongs.
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0],
              "warning: Cos.dat file does not exist. Some features are not available.\r\n"
              "Pleace start Linemap.exe and generate Cos.dat file.\r\n"
              "Put cos.dat into " +
                  data + " (Linemap makes it: linemap --cos " + data +
                  " RCFILE).\r\nFor training on the simulated exchange, copy the sample: cp " +
                  root.filePath("usr/share/vexapbx") + "/cos.dat " + data + "/");
    // The month's log says where the data folder is; the capture lies beside it.
    EXPECT_EQ(ReadFile(data + "/logarch/2007/03-07.LOG"),
              "05-03-07 10:00:00 Data folder " + data.toUtf8() + " created\r\n");
    EXPECT_TRUE(QFile::exists(data + "/archive/2007/03/05-03-07.CAP"));
    EXPECT_TRUE(QDir(data + "/Tables").exists());
    // Documentation: the shipped set while the user has none of that set.
    EXPECT_EQ(form.Form3->Folders.docFolder("Doc/ODDB"),
              root.filePath("usr/share/vexapbx/Doc/ODDB"));
    // Nothing beside the program.
    EXPECT_EQ(QDir(root.filePath("usr/bin")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList());
    // Closing writes the settings into the data folder.
    form.close();
    EXPECT_TRUE(QFile::exists(data + "/Setings.ini"));
    QDir::setCurrent(QDir::tempPath());
}

TEST_F(ConsoleFoldersWindowTest, ACosDatInTheDataFolderNeedsNoWord)
{
    const ConsoleFolders f = installed();
    PrepareFolders(f);
    WriteFile(f.work + "/cos.dat", "1234\t3534\r\n");
    MemorySerialLink link;
    TForm1::Options o = options(&link);
    o.folders = f;
    TForm1 form(o);
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join('\n').toStdString();
    // Not made at this start: no note in the log.
    EXPECT_EQ(ReadFile(f.work + "/logarch/2007/03-07.LOG"), "");
    QDir::setCurrent(QDir::tempPath());
}

TEST_F(ConsoleFoldersWindowTest, TheHelpImageAndF1OpenTheManualAtItsContents)
{
    MemorySerialLink link;
    TForm1 form(options(&link));
    dialogs.shown.clear();
    // No manual beside the program: an error naming where it was looked for.
    emit form.ImageHelp->clicked();
    EXPECT_TRUE(browser.opened.isEmpty());
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0], "error: Cannot open the help file " +
                                    program.filePath("manual/index.html") + ": it does not exist.");

    WriteFile(program.filePath("manual/index.html"), "<h1 id=\"contents\">Contents</h1>");
    QUrl manual = QUrl::fromLocalFile(program.filePath("manual/index.html"));
    manual.setFragment("contents");
    emit form.ImageHelp->clicked();
    ASSERT_EQ(browser.opened.size(), 1);
    EXPECT_EQ(browser.opened[0], manual);

    // F1, from the terminal and from a secondary window.
    form.show();
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QTest::keyClick(form.terminalView(), Qt::Key_F1);
    ASSERT_EQ(browser.opened.size(), 2);
    EXPECT_EQ(browser.opened[1], manual);
    form.Form3->show();
    QApplication::setActiveWindow(form.Form3);
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.Form3));
    QTest::keyClick(form.Form3, Qt::Key_F1);
    EXPECT_EQ(browser.opened.size(), 3);
    EXPECT_EQ(dialogs.shown.size(), 1);
}

TEST_F(ConsoleFoldersWindowTest, AnOpenerThatFindsNoBrowserGivesTheBoxWithTheManualsPath)
{
    WriteFile(program.filePath("manual/index.html"), "<h1 id=\"contents\">Contents</h1>");
    const QString opened = program.filePath("opened.txt");
    struct Case {
        const char *name;
        QString opener;
        bool box;
    };
    const QString bin = program.filePath("bin");
    QDir().mkpath(bin);
    // An opener that finds no browser says so on stderr and ends with 3,
    // as xdg-open does; one that works ends with 0.
    WriteFile(bin + "/no-browser", "#!/bin/sh\necho 'no method available' >&2\nexit 3\n");
    // Written aside and renamed: the file appears whole, never half written.
    WriteFile(bin + "/browser", "#!/bin/sh\nprintf '%s' \"$1\" > '" + opened.toLocal8Bit() +
                                    ".part' && mv '" + opened.toLocal8Bit() + ".part' '" +
                                    opened.toLocal8Bit() + "'\n");
    for (const char *script : {"/no-browser", "/browser"})
        QFile::setPermissions(bin + script, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const QList<Case> cases = {
        {"NoBrowser", bin + "/no-browser", true},
        {"NoOpenerAtAll", bin + "/not-installed", true},
        {"Browser", bin + "/browser", false},
    };
    for (const Case &c : cases) {
        MemorySerialLink link;
        TForm1::Options o = options(&link);
        o.manualOpener = c.opener;
        TForm1 form(o);
        dialogs.shown.clear();
        emit form.ImageHelp->clicked();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return c.box ? !dialogs.shown.isEmpty() : QFile::exists(opened); }, 10000))
            << c.name;
        if (c.box) {
            ASSERT_EQ(dialogs.shown.size(), 1) << c.name;
            EXPECT_TRUE(dialogs.shown[0].startsWith("error: No web browser or opener was found"))
                << c.name;
            EXPECT_TRUE(dialogs.shown[0].contains(program.filePath("manual/index.html"))) << c.name;
        } else {
            EXPECT_TRUE(dialogs.shown.isEmpty()) << c.name;
            EXPECT_TRUE(ReadFile(opened).endsWith("manual/index.html#contents"))
                << ReadFile(opened).toStdString();
        }
        EXPECT_TRUE(browser.opened.isEmpty()) << c.name;
    }
}

#include "ConsoleFoldersWindowTest.moc"
