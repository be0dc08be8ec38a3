#include "terminal/core/SingleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{

// Starts this test program as a second console; exit code 3 means it found
// the console already running.
int secondStart(const QString &lockFolder)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VEXA_LOCK_CHILD", lockFolder);
    p.setProcessEnvironment(env);
    p.start(QCoreApplication::applicationFilePath(), {});
    if (!p.waitForFinished(10000))
        return -1;
    return p.exitCode();
}

} // namespace

TEST(SingleInstance, SecondProcessLearnsAtOnceAndFirstIsUndisturbed)
{
    QTemporaryDir dir;
    {
        SingleInstance first(QStringLiteral("vexapbx"), dir.path());
        EXPECT_FALSE(first.IsAlreadyRunning());
        EXPECT_TRUE(QFile::exists(first.lockPath()));
        EXPECT_EQ(secondStart(dir.path()), 3);
        EXPECT_FALSE(first.IsAlreadyRunning()); // still ours
        EXPECT_TRUE(QFile::exists(first.lockPath()));
    }
    // The first console ended: the next start is alone.
    EXPECT_EQ(secondStart(dir.path()), 0);
}

TEST(SingleInstance, KeyedByProgramFileName)
{
    QTemporaryDir dir;
    SingleInstance a(QStringLiteral("vexapbx"), dir.path());
    SingleInstance b(QStringLiteral("vexapbx"), dir.path());
    SingleInstance other(QStringLiteral("VEXAPBX"), dir.path());
    EXPECT_FALSE(a.IsAlreadyRunning());
    EXPECT_TRUE(b.IsAlreadyRunning());
    EXPECT_FALSE(other.IsAlreadyRunning()); // names are compared exactly
}

TEST(SingleInstance, StaleLockOfADeadConsoleIsTakenOver)
{
    QTemporaryDir dir;
    SingleInstance probe(QStringLiteral("vexapbx"), dir.path());
    // A lock left by a process that no longer exists.
    QProcess dead;
    dead.start("true", {});
    ASSERT_TRUE(dead.waitForStarted(5000));
    const qint64 pid = dead.processId();
    ASSERT_TRUE(dead.waitForFinished(5000));
    QFile f(probe.lockPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray::number(pid) + "\ntrue\n\n");
    f.close();
    EXPECT_FALSE(probe.IsAlreadyRunning());
}

TEST(SingleInstance, TheLockAndSocketLiveOnlyInAFolderOfThisUsersAlone)
{
    // /tmp stands in as a folder every user may write.
    QTemporaryDir shared;
    ASSERT_TRUE(shared.isValid());
    ASSERT_EQ(::chmod(QFile::encodeName(shared.path()).constData(), 01777), 0);
    const QString made = shared.filePath("vexapbx-made");
    const QString open = shared.filePath("vexapbx-open");
    const QString linked = shared.filePath("vexapbx-link");
    const QString file = shared.filePath("vexapbx-file");
    const QString group = shared.filePath("vexapbx-group");
    ASSERT_TRUE(QDir().mkdir(group));
    ASSERT_EQ(::chmod(QFile::encodeName(group).constData(), 0770), 0);
    ASSERT_TRUE(QDir().mkdir(open));
    ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0777), 0);
    ASSERT_TRUE(QFile::link(made, linked));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();

    // A missing folder is made, for this user alone.
    EXPECT_EQ(SingleInstance::privateFolder(made), "");
    struct stat st {
    };
    ASSERT_EQ(::stat(QFile::encodeName(made).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(SingleInstance::privateFolder(made), ""); // and used again

    QStringList refused = {open, group, linked, file};
    if (::geteuid() == 0) {
        // Another user's folder, made like this user's own.
        const QString theirs = shared.filePath("vexapbx-theirs");
        ASSERT_TRUE(QDir().mkdir(theirs));
        ASSERT_EQ(::chmod(QFile::encodeName(theirs).constData(), 0700), 0);
        ASSERT_EQ(::chown(QFile::encodeName(theirs).constData(), 65534, 65534), 0);
        refused << theirs;
    }
    for (const QString &r : refused)
        EXPECT_NE(SingleInstance::privateFolder(r), "") << r.toStdString();

    // The first usable candidate wins, and the refused ones are named.
    QString warning;
    EXPECT_EQ(SingleInstance::chooseLockFolder({"", open, made}, &warning), made);
    EXPECT_TRUE(warning.contains(open)) << warning.toStdString();
    EXPECT_EQ(SingleInstance::chooseLockFolder({open, file}, &warning), "");
}
