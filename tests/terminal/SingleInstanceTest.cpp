#include "terminal/core/SingleInstance.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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
