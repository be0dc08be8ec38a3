#include "settings/core/ViewSettings.h"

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

// A folder the file cannot be written to says so; nothing else changes.
TEST_F(ViewIni, AFailedSaveSaysWhy)
{
    const QString notAFolder = path("file");
    write("file", "x");
    const QString err = SaveViewSetting(notAFolder, TerminalTimesKey, true);
    EXPECT_TRUE(err.contains(ViewIniName)) << err.toStdString();
    EXPECT_EQ(LoadViewSettings(notAFolder), ViewSettings());
}
