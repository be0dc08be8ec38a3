#pragma once
// The table files: the dump lines of the last read of each table from the
// exchange, one file per table in the tables folder of the working folder
// ("Tables/T6251.txt"), CR LF line ends, exactly the table's number of lines.
//
// Start-up creates the folder under the same name the files are opened by.
// When reading, a folder named in lower case ("tables", as older copies of
// the console made it) is accepted when "Tables" holds no such file.
//
// Writing goes through a temporary file renamed over the old one, so a
// failed write leaves the last good file in place.

#include "tables/core/TableBlock.h"

#include <QString>

namespace TableFile
{

inline constexpr char FolderName[] = "Tables";
inline constexpr char LegacyFolderName[] = "tables";

// Where a read from the exchange writes the table's file.
QString WritePath(const QString &workDir, const QByteArray &name);
// Where "From File" reads it: the file in "Tables", else the one in
// "tables", else the "Tables" path (which then does not exist).
QString ReadPath(const QString &workDir, const QByteArray &name);
// The name the operator is shown: "./Tables/T6251.txt".
QString DisplayName(const QString &workDir, const QString &path);

// Writes the lines atomically, each ended by CR LF. Empty on success, else
// the reason.
QString Write(const QString &path, const QList<QByteArray> &lines);

// Reads a file and finds the table's block in it. error is set (and the
// block is NotFound) when the file cannot be read.
TableBlock::Block Read(const TableInfo &table, const QString &path, QString *error);

} // namespace TableFile
