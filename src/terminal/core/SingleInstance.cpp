#include "terminal/core/SingleInstance.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

QString SingleInstance::defaultLockFolder()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty() && QFileInfo(runtime).isWritable())
        return runtime;
    return QDir::tempPath();
}

SingleInstance::SingleInstance(const QString &programFileName, const QString &lockFolder)
{
    QString folder = lockFolder.isEmpty() ? defaultLockFolder() : lockFolder;
    // /tmp is shared by all users: the user id keeps the lock per user.
    const QString name = QStringLiteral("%1-%2.lock").arg(programFileName).arg(::getuid());
    path_ = QDir(folder).filePath(name);
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::channelPath() const
{
    QString p = path_;
    p.chop(int(sizeof(".lock") - 1));
    return p + QStringLiteral(".sock");
}

bool SingleInstance::IsAlreadyRunning()
{
    if (lock_ && lock_->isLocked())
        return false;
    lock_ = std::make_unique<QLockFile>(path_);
    // Only a live holder counts; the age of the lock says nothing.
    lock_->setStaleLockTime(0);
    if (lock_->tryLock(0))
        return false;
    return lock_->error() == QLockFile::LockFailedError;
}
