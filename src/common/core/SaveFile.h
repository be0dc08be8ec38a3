#pragma once
// Ending a write through QSaveFile so that a disk that fills up keeps the old
// file. QSaveFile::commit() here replaces the old file even when the bytes
// still in its buffer could not all be written (a full disk cut a saved
// settings file to the size of the free space, and commit() said it was
// saved). The buffer is written out first; if that fails, the new file is
// dropped and the old one stays.

#include <QSaveFile>
#include <QString>

#include <cerrno>
#include <cstring>

// Ends the write: true when the file now holds everything written. On
// false, *error (when given) says why, and the old file is untouched.
inline bool CommitSaveFile(QSaveFile &file, QString *error = nullptr)
{
    errno = 0;
    if (!file.flush()) {
        // The device's own text is often "Unknown error" here; the system's
        // reason is what the operator can act on.
        const int err = errno;
        if (error)
            *error = err ? QString::fromLocal8Bit(std::strerror(err)) : file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

// Opens the file (unless it is open already), writes bytes and ends the
// write as above. Empty when saved, or the reason it was not; the old file
// is untouched then.
inline QString SaveFileBytes(QSaveFile &file, const QByteArray &bytes)
{
    if (!file.isOpen() && !file.open(QIODevice::WriteOnly))
        return file.errorString();
    if (file.write(bytes) != bytes.size()) {
        const QString why = file.errorString();
        file.cancelWriting();
        return why;
    }
    QString why;
    return CommitSaveFile(file, &why) ? QString() : why;
}
