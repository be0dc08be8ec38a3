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

    // The lock folder used when none is given.
    static QString defaultLockFolder();

private:
    QString path_;
    std::unique_ptr<QLockFile> lock_;
};
