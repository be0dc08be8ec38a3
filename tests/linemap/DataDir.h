#pragma once
// The repository's data folder: VEXA_DATA when the test runner sets it, else
// the folder this test was built from.

#include <QString>

inline QString DataDir()
{
    const QString env = qEnvironmentVariable("VEXA_DATA");
    return env.isEmpty() ? QStringLiteral(LINEMAP_DATA_DIR) : env;
}
