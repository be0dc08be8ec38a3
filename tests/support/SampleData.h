#pragma once
// The project's sample files (data/), or the folder VEXA_DATA names. The
// test target defines VEXA_DATA_DIR.

#include <QString>

inline QString DataFile(const QString &name)
{
    QString dir = qEnvironmentVariable("VEXA_DATA");
    if (dir.isEmpty())
        dir = QStringLiteral(VEXA_DATA_DIR);
    return dir + "/" + name;
}
