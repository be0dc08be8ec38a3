#pragma once
// A small tmpfs mounted over a temporary folder, for tests of a disk that
// fills up (root only: tests skip when not root). Unmounted when it goes.

#include <QString>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <unistd.h>

struct SmallTmpfs {
    // Empty when mounted, else why not.
    explicit SmallTmpfs(const char *size = "size=64k")
    {
        const QByteArray opts(size);
        if (::mount("tmpfs", dir.path().toLocal8Bit().constData(), "tmpfs", 0,
                    opts.constData()) != 0)
            error = QString::fromLocal8Bit(std::strerror(errno));
        else
            mounted = true;
    }
    ~SmallTmpfs()
    {
        if (mounted)
            ::umount2(dir.path().toLocal8Bit().constData(), MNT_DETACH);
    }
    SmallTmpfs(const SmallTmpfs &) = delete;
    SmallTmpfs &operator=(const SmallTmpfs &) = delete;

    static bool allowed() { return geteuid() == 0; }
    QString path() const { return dir.path(); }
    QString filePath(const QString &name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    QString error;
    bool mounted = false;
};
