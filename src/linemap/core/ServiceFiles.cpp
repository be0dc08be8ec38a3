#include "linemap/core/ServiceFiles.h"

#include "linemap/core/RcLine.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace linemap
{

QList<QByteArray> SplitLines(const QByteArray &text)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = text[i];
        if (c != '\n' && c != '\r')
            continue;
        lines.append(text.mid(start, i - start));
        if (c == '\r' && i + 1 < n && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

bool ReadRcFile(const QString &fileName, QList<QByteArray> &lines, QString &error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read %1: %2").arg(fileName, file.errorString());
        return false;
    }
    const QByteArray text = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        error = QStringLiteral("cannot read %1: %2").arg(fileName, file.errorString());
        return false;
    }
    lines = SplitLines(text);
    return true;
}

bool WriteCrLfFile(const QString &fileName, const QList<QByteArray> &lines, QString &error)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        error = QStringLiteral("cannot write %1: %2").arg(fileName, file.errorString());
        return false;
    }
    qsizetype size = 0;
    for (const QByteArray &line : lines)
        size += line.size() + 2;
    QByteArray text;
    text.reserve(size);
    for (const QByteArray &line : lines) {
        text += line;
        text += "\r\n";
    }
    if (file.write(text) != text.size() || !file.commit()) {
        error = QStringLiteral("cannot write %1: %2").arg(fileName, file.errorString());
        return false;
    }
    return true;
}

bool WriteCosDat(const QString &folder, const QList<QByteArray> &rcLines,
                 const QByteArray &cardType, QString &error, QString *path)
{
    const QString fileName = QDir(folder).filePath(QStringLiteral("cos.dat"));
    if (path)
        *path = fileName;
    return WriteCrLfFile(fileName, CosDatLines(rcLines, cardType), error);
}

} // namespace linemap
