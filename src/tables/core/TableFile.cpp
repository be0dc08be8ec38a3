/*
 * Maps a table name to its text file under the working folder and moves dump lines in and out of
 * it. Writing goes to one path only, while reading may fall back to a second folder. Lines are
 * written as given; on reading, TableBlock splits the text and decides whether it holds a valid
 * block.
 */
#include "tables/core/TableFile.h"
#include "common/core/SaveFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

QString TableFile::WritePath(const QString &workDir, const QByteArray &name)
{
    return QDir(workDir).filePath(QString(FolderName) + "/" + QString::fromLatin1(name) + ".txt");
}

QString TableFile::ReadPath(const QString &workDir, const QByteArray &name)
{
    const QString main = WritePath(workDir, name);
    if (QFileInfo::exists(main))
        return main;
    // On a file system that ignores case both paths name the same folder, so this second test then
    // fails as well.
    const QString legacy = QDir(workDir).filePath(QString(LegacyFolderName) + "/" +
                                                  QString::fromLatin1(name) + ".txt");
    if (QFileInfo::exists(legacy))
        return legacy;
    return main;
}

QString TableFile::DisplayName(const QString &workDir, const QString &path)
{
    return QDir::toNativeSeparators("./" + QDir(workDir).relativeFilePath(path));
}

QString TableFile::Write(const QString &path, const QList<QByteArray> &lines)
{
    // The result is not looked at: if the folder cannot be made, the open below fails and reports
    // it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("Cannot write the table file %1: %2").arg(path, file.errorString());
    QByteArray text;
    for (const QByteArray &l : lines)
        text += l + "\r\n";
    if (const QString why = SaveFileBytes(file, text); !why.isEmpty())
        return QStringLiteral("Cannot write the table file %1: %2").arg(path, why);
    return {};
}

TableBlock::Block TableFile::Read(const TableInfo &table, const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Cannot read %1: %2").arg(path, file.errorString());
        // A default Block is NotFound, so without error a caller cannot tell an unreadable file
        // from one holding no valid block.
        return {};
    }
    return TableBlock::FromFileLines(table, TableBlock::SplitLines(file.readAll()));
}
