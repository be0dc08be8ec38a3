#pragma once
// One console per user and program file: the first start takes a lock file
// named after the program file in the user's runtime folder and holds it
// while it runs; a second start finds it taken and ends at once. The lock of
// a program that died is stale (its process is gone) and is taken over.

#include <QLockFile>
#include <QString>
#include <memory>

class SingleInstance
{
public:
    // programFileName: the file-name part of the program's path (compared
    // exactly). lockFolder: where the lock lives; empty means the runtime
    // folder, or /tmp when there is none.
    explicit SingleInstance(const QString &programFileName, const QString &lockFolder = {});
    ~SingleInstance();

    // True when another process of this user runs the same program file.
    // Otherwise this instance now holds the lock until it is destroyed. When
    // the lock cannot be made at all (no writable folder) the start goes on.
    bool IsAlreadyRunning();

    QString lockPath() const { return path_; }
    // The local socket of the running console (InstanceChannel), beside the
    // lock.
    QString channelPath() const;

    // Why the usual folders were passed over (another user's, or open to
    // others), or empty; told to the user at the start.
    QString folderWarning() const { return warning_; }

    // The lock folder used when none is given: the runtime folder, else a
    // folder of this user's own in /tmp, else one in the cache folder; empty
    // when none is this user's alone (the start then goes on without a lock).
    static QString defaultLockFolder(QString *warning = nullptr);
    // The first of candidates that is, or is now made, a folder of this user
    // alone (mode 0700 when made; owned by this user, written by no one
    // else, no link). warning: why the ones before it were refused.
    static QString chooseLockFolder(const QStringList &candidates, QString *warning = nullptr);
    // Why path is not, or cannot be made, such a folder; empty when it is.
    static QString privateFolder(const QString &path);

private:
    QString path_;
    QString warning_;
    std::unique_ptr<QLockFile> lock_;
};
