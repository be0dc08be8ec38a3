#pragma once
// The files Linemap reads and writes, apart from the workbook: the RC file in,
// Cos.dat and the plain text copy out. Every output goes to a temporary file
// in the target folder and is renamed into place only when complete, so an
// interrupted or failed save never leaves a truncated cos.dat for the console
// to load. Errors come back as one line naming the file and the system's
// reason.

#include <QByteArray>
#include <QList>
#include <QString>

namespace linemap
{

// Splits text into lines at CR LF, LF or a lone CR, as a text box loads a
// file; a final line break adds no empty line.
QList<QByteArray> SplitLines(const QByteArray &text);

// Reads the whole RC file. On failure returns false, sets error and leaves
// lines untouched.
bool ReadRcFile(const QString &fileName, QList<QByteArray> &lines, QString &error);

// Writes lines, each followed by CR LF, replacing fileName atomically.
bool WriteCrLfFile(const QString &fileName, const QList<QByteArray> &lines, QString &error);

// cos.dat of the selected lines into folder; returns the file's path in path.
bool WriteCosDat(const QString &folder, const QList<QByteArray> &rcLines,
                 const QByteArray &cardType, QString &error, QString *path = nullptr);

} // namespace linemap
