#include "terminal/core/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

QString SingleInstance::privateFolder(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
        return QStringLiteral("%1 cannot be made: %2")
            .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    struct stat st {
    };
    // lstat: a link in its place could lead anywhere.
    if (::lstat(name.constData(), &st) != 0)
        return QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("%1 is not a folder").arg(path);
    if (st.st_uid != ::geteuid())
        return QStringLiteral("%1 belongs to another user (uid %2)").arg(path).arg(st.st_uid);
    if ((st.st_mode & 022) != 0)
        return QStringLiteral("%1 may be written by other users").arg(path);
    return {};
}

QString SingleInstance::chooseLockFolder(const QStringList &candidates, QString *warning)
{
    QStringList refused;
    for (const QString &c : candidates) {
        if (c.isEmpty())
            continue;
        const QString why = privateFolder(c);
        if (why.isEmpty()) {
            if (warning)
                *warning = refused.join(QStringLiteral("; "));
            return c;
        }
        refused << why;
    }
    if (warning)
        *warning = refused.join(QStringLiteral("; "));
    return {};
}

QString SingleInstance::defaultLockFolder(QString *warning)
{
    // Another user can put a lock with a live process of theirs, or a socket
    // of their own, in a folder every user may write: the lock and the
    // socket live only in a folder of this user's alone.
    const QString uid = QString::number(::geteuid());
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    const QString temp = QDir(QDir::tempPath()).filePath(QStringLiteral("vexapbx-") + uid);
    // Looked at only after the others: a new home has no cache folder yet.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    QString first = chooseLockFolder({runtime, temp}, warning);
    if (!first.isEmpty() || cache.isEmpty())
        return first;
    QString more;
    QDir().mkpath(cache);
    first = chooseLockFolder({QDir(cache).filePath(QStringLiteral("vexapbx-") + uid)}, &more);
    if (warning && !more.isEmpty())
        *warning += QStringLiteral("; ") + more;
    return first;
}

SingleInstance::SingleInstance(const QString &programFileName, const QString &lockFolder)
{
    QString folder = lockFolder.isEmpty() ? defaultLockFolder(&warning_) : lockFolder;
    if (folder.isEmpty())
        return;
    // /tmp is shared by all users: the user id keeps the lock per user.
    const QString name = QStringLiteral("%1-%2.lock").arg(programFileName).arg(::getuid());
    path_ = QDir(folder).filePath(name);
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::channelPath() const
{
    if (path_.isEmpty())
        return {};
    QString p = path_;
    p.chop(int(sizeof(".lock") - 1));
    return p + QStringLiteral(".sock");
}

bool SingleInstance::IsAlreadyRunning()
{
    if (lock_ && lock_->isLocked())
        return false;
    if (path_.isEmpty())
        return false;
    lock_ = std::make_unique<QLockFile>(path_);
    // Only a live holder counts; the age of the lock says nothing.
    lock_->setStaleLockTime(0);
    if (lock_->tryLock(0))
        return false;
    return lock_->error() == QLockFile::LockFailedError;
}
