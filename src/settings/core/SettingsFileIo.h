#pragma once
// Reading and writing the small settings files. Reads say whether the file
// was there and, on failure, give a text naming the file and the system's
// message; writes go to a temporary file in the same folder that replaces the
// old one only once it is complete, so a crash or a full disk leaves the
// previous file intact.

#include <QByteArray>
#include <QString>

struct SettingsFileRead {
    bool found = false; // the file exists (even if it could not be read)
    qint64 size = 0;    // its full size in bytes
    QByteArray data;    // at most maxBytes of it
    QString error;      // empty when the read succeeded or the file is missing
};

SettingsFileRead ReadSettingsFile(const QString &path, qint64 maxBytes);

enum class FileAccess { Default, OwnerOnly };

// Empty on success, else "Cannot write <path>: <system message>".
QString WriteSettingsFile(const QString &path, const QByteArray &bytes,
                          FileAccess access = FileAccess::Default);
