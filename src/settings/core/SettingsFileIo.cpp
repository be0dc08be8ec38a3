#include "settings/core/SettingsFileIo.h"
#include "common/core/SaveFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace
{

QString failure(const char *verb, const QString &path, const QString &message)
{
    return QStringLiteral("Cannot %1 %2: %3")
        .arg(QLatin1String(verb), QDir::toNativeSeparators(path), message);
}

} // namespace

SettingsFileRead ReadSettingsFile(const QString &path, qint64 maxBytes)
{
    SettingsFileRead r;
    QFileInfo info(path);
    if (!info.exists())
        return r;
    r.found = true;
    QFile f(path);
    if (info.isDir()) {
        r.error = failure("read", path, QStringLiteral("Is a directory"));
        return r;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        r.error = failure("read", path, f.errorString());
        return r;
    }
    r.size = f.size();
    r.data = f.read(maxBytes);
    if (f.error() != QFileDevice::NoError)
        r.error = failure("read", path, f.errorString());
    return r;
}

QString WriteSettingsFile(const QString &path, const QByteArray &bytes, FileAccess access)
{
    QSaveFile f(path);
    // A folder the user may not write (a shared program folder) with a
    // settings file the user may: the file is rewritten in place. Not for
    // the owner-only file of passwords: writing in place empties it first,
    // and a failure to restrict its rights would then leave it empty.
    f.setDirectWriteFallback(access != FileAccess::OwnerOnly);
    if (!f.open(QIODevice::WriteOnly))
        return failure("write", path, f.errorString());
    if (access == FileAccess::OwnerOnly) {
        // The temporary file becomes the settings file, so it must carry the
        // final rights before the first secret is written into it.
#ifdef Q_OS_UNIX
        if (::fchmod(f.handle(), S_IRUSR | S_IWUSR) != 0) {
            f.cancelWriting();
            return failure("write", path, qt_error_string(errno));
        }
#else
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
#endif
    }
    if (f.write(bytes) != bytes.size()) {
        const QString message = f.errorString();
        f.cancelWriting();
        return failure("write", path, message);
    }
    if (QString why; !CommitSaveFile(f, &why))
        return failure("write", path, why);
    return QString();
}
