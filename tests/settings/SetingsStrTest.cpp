/*
 * Checks the text file Setings.str, which holds the remote access settings in eight lines, with
 * the passwords scrambled. A load writes into a RemoteSettings the caller already has, so the
 * tests fill one with edited() first and then see which fields changed and which were left alone.
 * Some tests go through the file; others hand bytes straight to DecodeSetingsStr. How much is
 * overwritten depends on the file: nothing when it is missing or unreadable, one field when it has
 * a single line, otherwise all of them.
 */
#include "SettingsFolder.h"
#include "settings/core/SettingsFiles.h"

#include <QFileInfo>
#include <sys/stat.h>

namespace
{

// These values belong to the exact bytes expected in the first test; a change here needs a change
// there.
RemoteSettings sample()
{
    RemoteSettings f;
    f.Epass = "secret";
    f.CBoxEnDi = true;
    f.EpassRA = "1234";
    f.EpassRAviewer = "view";
    f.EsetPass = "set";
    f.EipAddRA = "192.168.1.5";
    f.EportRA = "2323";
    f.CBoxTrap = false;
    f.EipTrap = "10.0.0.9";
    f.EportTrap = "23";
    return f;
}

// Values no file line would produce, to see what a load leaves alone.
RemoteSettings edited()
{
    // Both switches are on and every text is filled, so a field that a load resets to its default
    // differs from this.
    RemoteSettings f;
    f.Epass = "typed";
    f.CBoxEnDi = true;
    f.EpassRA = "ra";
    f.EpassRAviewer = "viewer";
    f.EsetPass = "settings";
    f.EipAddRA = "1.1.1.1";
    f.EportRA = "1";
    f.CBoxTrap = true;
    f.EipTrap = "2.2.2.2";
    f.EportTrap = "2";
    return f;
}

// For a file owned by the running user Qt reports the owner and the user flags together, so an
// exact comparison needs both.
QFileDevice::Permissions ownerOnly()
{
    return QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
           QFileDevice::WriteUser;
}

} // namespace

using SetingsStr = SettingsFolder;

TEST_F(SetingsStr, IsEightCrLfLinesWithScrambledPasswords)
{
    ASSERT_EQ(SaveSetingsStr(path(SetingsStrName), sample()), "");
    EXPECT_EQ(read(SetingsStrName), "4FF46CB5035F\r\n"
                                    "1\r\n"
                                    "0DA33CF3^4AF86AB0^4FF47B\r\n"
                                    "192.168.1.5\r\n"
                                    "2323\r\n"
                                    "0\r\n"
                                    "10.0.0.9\r\n"
                                    "23\r\n");
    EXPECT_EQ(files(), QStringList{SetingsStrName});

    RemoteSettings back = edited();
    const SetingsStrLoad r = LoadSetingsStr(path(SetingsStrName), back);
    EXPECT_TRUE(r.found);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(back, sample());
}

TEST_F(SetingsStr, EmptyAndLongPasswordsRoundTrip)
{
    RemoteSettings f;
    // Far longer than the table's twelve bytes, and outside ASCII: passwords are kept as bytes,
    // not converted as text.
    f.EpassRA = QByteArray(255, '\xE9');
    f.EsetPass = "\xCF\xE0\xF0\xEE\xEB\xFC";
    f.EipAddRA = "any text ^ even this";
    ASSERT_EQ(SaveSetingsStr(path(SetingsStrName), f), "");
    EXPECT_TRUE(read(SetingsStrName).startsWith("\r\n0\r\n")); // empty password, empty line 1
    RemoteSettings back = edited();
    LoadSetingsStr(path(SetingsStrName), back);
    EXPECT_EQ(back, f);
}

// With a single line, ended or not, the other nine fields keep what they had. From the next test
// on, a file with more lines resets the fields it lacks.
TEST_F(SetingsStr, AFileOfOneLineRestoresOnlyTheLoginPassword)
{
    for (const QByteArray &content : {QByteArray("4FF46CB5035F\r\n"), QByteArray("4FF46CB5035F")}) {
        write(SetingsStrName, content);
        RemoteSettings f = edited();
        LoadSetingsStr(path(SetingsStrName), f);
        RemoteSettings expected = edited();
        expected.Epass = "secret";
        EXPECT_EQ(f, expected);
    }
}

TEST_F(SetingsStr, LinesMissingAtTheEndReadAsEmpty)
{
    write(SetingsStrName, "5D\n1\n0DA33CF3");
    RemoteSettings f = edited();
    LoadSetingsStr(path(SetingsStrName), f);
    RemoteSettings expected;
    expected.Epass = "a";
    expected.CBoxEnDi = true;
    expected.EpassRA = "1234";
    EXPECT_EQ(f, expected);
}

TEST_F(SetingsStr, SwitchesAreOnOnlyForExactlyOne)
{
    for (const char *text : {"1 ", "01", "yes", "", "2"}) {
        RemoteSettings f = edited();
        DecodeSetingsStr(QByteArray("\r\n") + text + "\r\n\r\n\r\n\r\n" + text + "\r\n", f);
        EXPECT_FALSE(f.CBoxEnDi) << text;
        EXPECT_FALSE(f.CBoxTrap) << text;
    }
}

// Fields are taken by position: an empty one stays empty and does not move the next one up,
// missing ones at the end are empty, and a fourth is ignored.
TEST_F(SetingsStr, PasswordLineFieldsAreClosedByCarets)
{
    struct Case {
        const char *line3;
        const char *ra, *viewer, *set;
    } cases[] = {
        {"0DA33CF3^^4FF47B", "1234", "", "set"},
        {"0DA33CF3", "1234", "", ""},
        {"^4AF86AB0", "", "view", ""},
        {"^^", "", "", ""},
        {"0DA33CF3^4AF86AB0^4FF47B^5D", "1234", "view", "set"},
    };
    for (const Case &c : cases) {
        RemoteSettings f = edited();
        DecodeSetingsStr(QByteArray("5D\r\n0\r\n") + c.line3 + "\r\n", f);
        EXPECT_EQ(f.EpassRA, c.ra) << c.line3;
        EXPECT_EQ(f.EpassRAviewer, c.viewer) << c.line3;
        EXPECT_EQ(f.EsetPass, c.set) << c.line3;
    }
}

TEST_F(SetingsStr, MissingOrUnreadableFileLeavesTheFieldsAlone)
{
    RemoteSettings f = edited();
    SetingsStrLoad missing = LoadSetingsStr(path(SetingsStrName), f);
    EXPECT_FALSE(missing.found);
    EXPECT_EQ(missing.error, "");
    EXPECT_EQ(f, edited());

    // A folder in the file's place exists but cannot be read, which gives an error where a missing
    // file gives none.
    ASSERT_TRUE(QDir(dir.path()).mkdir(SetingsStrName));
    SetingsStrLoad unreadable = LoadSetingsStr(path(SetingsStrName), f);
    EXPECT_TRUE(unreadable.error.contains(path(SetingsStrName)));
    EXPECT_EQ(f, edited());
}

TEST_F(SetingsStr, IsReadableByItsOwnerOnly)
{
    // With no mask, the narrow rights must come from the save itself and not from the environment
    // of the test.
    const mode_t old = ::umask(0);
    ASSERT_EQ(SaveSetingsStr(path(SetingsStrName), sample()), "");
    EXPECT_EQ(QFileInfo(path(SetingsStrName)).permissions(), ownerOnly());

    // A file made earlier with wider rights is narrowed on the next save.
    ASSERT_TRUE(QFile::setPermissions(path(SetingsStrName), ownerOnly() | QFileDevice::ReadGroup |
                                                                QFileDevice::ReadOther |
                                                                QFileDevice::WriteOther));
    ASSERT_EQ(SaveSetingsStr(path(SetingsStrName), sample()), "");
    ::umask(old);
    EXPECT_EQ(QFileInfo(path(SetingsStrName)).permissions(), ownerOnly());
    EXPECT_EQ(files(), QStringList{SetingsStrName});
}

TEST_F(SetingsStr, TheDesignedLoginPasswordComesFromTheEnvironment)
{
    qputenv(DefaultLoginPasswordVariable, "from-env");
    RemoteSettings designed = DesignedRemoteSettings();
    EXPECT_EQ(designed.Epass, "from-env");
    RemoteSettings expected;
    expected.Epass = "from-env";
    // Only the login password is taken from the variable; the other fields keep their defaults.
    EXPECT_EQ(designed, expected);

    qunsetenv(DefaultLoginPasswordVariable);
    EXPECT_EQ(DesignedRemoteSettings(), RemoteSettings());
}
