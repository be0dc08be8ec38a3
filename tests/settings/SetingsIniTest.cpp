/*
 * Checks the bytes of Setings.ini and what loading makes of them. Each test gets a new temporary
 * folder from SettingsFolder, puts raw bytes there or saves words, then loads the file and
 * compares. A load yields two views of the same data: the words, which a save writes back, and the
 * settings derived from them. Success is an empty error string, and a missing file is not an
 * error.
 */
#include "SettingsFolder.h"
#include "settings/core/SettingsFiles.h"

#include <QFileDevice>

namespace
{

// Builds file content without going through SettingsWords, so a mistake in that class cannot hide
// itself. The low byte goes first: 60000 is 0xEA60 and becomes 60 EA.
QByteArray wordsBytes(std::initializer_list<quint16> words)
{
    QByteArray b;
    for (quint16 w : words) {
        b.append(char(w & 0xFF));
        b.append(char(w >> 8));
    }
    return b;
}

} // namespace

using SetingsIni = SettingsFolder;

TEST_F(SetingsIni, IsFifteenLittleEndianWords)
{
    SettingsWords w;
    w.set(SettingsWords::Speed, 3);
    w.set(SettingsWords::Port, 1);
    w.set(SettingsWords::SendCr, 1);
    w.set(SettingsWords::Timeout, 0x1234);
    w.set(SettingsWords::LineLimit, 60000);
    w.set(15, 0xBEEF);
    w.set(16, 7); // no such word: ignored
    ASSERT_EQ(SaveSetingsIni(path(SetingsIniName), w), "");
    // Word n starts at byte 2 * (n - 1), so the time-out in word 6 sits at byte 10 as 34 12. The
    // length 30 must be given, since the text holds zero bytes and would otherwise end at the
    // first one.
    const QByteArray expected("\x03\x00\x01\x00\x01\x00\x00\x00\x00\x00\x34\x12\x00\x00\x60\xEA"
                              "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\xEF\xBE",
                              30);
    EXPECT_EQ(read(SetingsIniName), expected);
    EXPECT_EQ(files(), QStringList{SetingsIniName});

    const SetingsIniLoad back = LoadSetingsIni(path(SetingsIniName));
    EXPECT_TRUE(back.found);
    EXPECT_EQ(back.error, "");
    EXPECT_EQ(back.words, w);
    const SerialSettings expectedSettings{3, 1, true, false, 0x1234, false, 60000};
    EXPECT_EQ(back.settings, expectedSettings);
}

TEST_F(SetingsIni, MissingFileGivesTheDesignedStates)
{
    const SetingsIniLoad r = LoadSetingsIni(path(SetingsIniName));
    EXPECT_FALSE(r.found);
    EXPECT_EQ(r.error, "");
    // The port is -1 here, while word 2 in the expected words below stays 0: the two views differ
    // on purpose in this state.
    const SerialSettings designed{0, -1, true, false, 20, false, 60000};
    EXPECT_EQ(r.settings, designed);
    // The words say what the controls show, so a close before the first
    // Save keeps "Send CR" and the time-out of 20.
    SettingsWords expected;
    expected.set(SettingsWords::SendCr, 1);
    expected.set(SettingsWords::Timeout, 20);
    expected.set(SettingsWords::LineLimit, 60000);
    EXPECT_EQ(r.words, expected);
    // The platform's default is what goes into word 8.
    EXPECT_EQ(LoadSetingsIni(path(SetingsIniName), 1000).words.at(8), 1000);
}

// A stored 0 means the default of 60000, 1 to 19 are raised to 100, and from 20 on the value
// stands, up to the 16-bit maximum.
TEST_F(SetingsIni, WordEightIsSettledOnLoadingAndSavedSo)
{
    struct Case {
        quint16 stored;
        quint16 used;
    } cases[] = {{0, 60000}, {1, 100}, {19, 100}, {20, 20}, {100, 100}, {65535, 65535}};
    for (const Case &c : cases) {
        write(SetingsIniName, wordsBytes({0, 0, 0, 0, 0, 0, 0, c.stored, 0, 0, 0, 0, 0, 0, 0}));
        SetingsIniLoad r = LoadSetingsIni(path(SetingsIniName));
        EXPECT_EQ(r.settings.lineLimit, c.used) << c.stored;
        // Saving the loaded words, not the settings, shows that the load corrected word 8 itself.
        // It lies at bytes 14 and 15.
        ASSERT_EQ(SaveSetingsIni(path(SetingsIniName), r.words), "");
        EXPECT_EQ(read(SetingsIniName).mid(14, 2), wordsBytes({c.used})) << c.stored;
    }
}

TEST_F(SetingsIni, ReservedWordsSurviveEverySave)
{
    // Words 9 to 15, which follow the first 16 bytes. The values set high and low bits, so a lost
    // byte or a sign error would show.
    const QByteArray reserved = wordsBytes({9, 0x1010, 0xFFFF, 0, 0x8000, 0x00FF, 42});
    write(SetingsIniName, wordsBytes({1, 2, 1, 0, 1, 20, 1, 5000}) + reserved);
    // Each round loads what the round before saved, so damage would add up. Word 1 is 1, then 11,
    // then 21.
    for (int round = 0; round < 3; ++round) {
        SetingsIniLoad r = LoadSetingsIni(path(SetingsIniName));
        ASSERT_EQ(r.error, "");
        for (int n = 1; n <= 7; ++n)
            r.words.set(n, quint16(round * 10 + n));
        ASSERT_EQ(SaveSetingsIni(path(SetingsIniName), r.words), "");
        const QByteArray bytes = read(SetingsIniName);
        ASSERT_EQ(bytes.size(), 30);
        EXPECT_EQ(bytes.mid(16), reserved) << "round " << round;
        EXPECT_EQ(bytes.mid(0, 2), wordsBytes({quint16(round * 10 + 1)}));
    }
}

TEST_F(SetingsIni, WordsReadAsTheControlsNeedThem)
{
    // A speed index past the list falls back to the first speed; the port
    // index is the list's business.
    write(SetingsIniName, wordsBytes({9, 7, 0, 2, 1, 65535, 3, 1000, 0, 0, 0, 0, 0, 0, 0}));
    const SerialSettings s = LoadSetingsIni(path(SetingsIniName)).settings;
    const SerialSettings expected{0, 7, false, true, 65535, true, 1000};
    EXPECT_EQ(s, expected);
}

// Three words and one odd byte make 7 bytes. A missing word counts as 0 and not as its designed
// value, so the time-out is 0 instead of 20; the line limit is 60000 only because a 0 in word 8
// means the default.
TEST_F(SetingsIni, AShortFileIsReportedAndItsMissingWordsReadAsZero)
{
    write(SetingsIniName, wordsBytes({2, 1, 1}) + QByteArray("\x05", 1)); // 7 bytes
    const SetingsIniLoad r = LoadSetingsIni(path(SetingsIniName));
    EXPECT_TRUE(r.found);
    EXPECT_TRUE(r.error.contains(path(SetingsIniName))) << r.error.toStdString();
    EXPECT_TRUE(r.error.contains("7 bytes")) << r.error.toStdString();
    EXPECT_EQ(r.words.at(1), 2);
    EXPECT_EQ(r.words.at(3), 1);
    EXPECT_EQ(r.words.at(4), 0); // the odd byte is no word
    EXPECT_EQ(r.settings.timeoutSeconds, 0);
    EXPECT_EQ(r.settings.lineLimit, 60000);
}

TEST_F(SetingsIni, AnEmptyOrUnreadableFileGivesTheDesignedStatesAndAnError)
{
    const SerialSettings designed{0, -1, true, false, 20, false, 60000};

    write(SetingsIniName, "");
    SetingsIniLoad empty = LoadSetingsIni(path(SetingsIniName));
    EXPECT_EQ(empty.settings, designed);
    EXPECT_TRUE(empty.error.contains(path(SetingsIniName)));

    ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
    // A folder under the file's name cannot be opened for reading, whatever rights the test runs
    // with.
    ASSERT_TRUE(QDir(path("sub")).mkdir(SetingsIniName));
    SetingsIniLoad unreadable = LoadSetingsIni(path("sub/" + SetingsIniName));
    EXPECT_EQ(unreadable.settings, designed);
    EXPECT_EQ(unreadable.words.at(8), 60000);
    EXPECT_TRUE(unreadable.error.startsWith("Cannot read " + path("sub/" + SetingsIniName) + ": "))
        << unreadable.error.toStdString();
}

TEST_F(SetingsIni, AFailedSaveSaysWhyAndLeavesNoTemporaryFile)
{
    const QString missingFolder = path("no-such-folder/" + SetingsIniName);
    const QString error = SaveSetingsIni(missingFolder, SettingsWords());
    EXPECT_TRUE(error.startsWith("Cannot write " + missingFolder + ": ")) << error.toStdString();
    // Longer than the prefix means that a reason follows the colon.
    EXPECT_GT(error.size(), QString("Cannot write " + missingFolder + ": ").size());

    // A folder in the file's place cannot be replaced: the save fails and
    // leaves no temporary file behind.
    ASSERT_TRUE(QDir(dir.path()).mkdir(SetingsIniName));
    EXPECT_NE(SaveSetingsIni(path(SetingsIniName), SettingsWords()), "");
    // files() does not list folders, so the folder in the way is not counted and an empty list
    // means no leftover file.
    EXPECT_EQ(files(), QStringList());
}
