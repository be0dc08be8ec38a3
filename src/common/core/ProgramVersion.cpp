/*
 * Supplies the version text the build defines as VEXA_VERSION, which must be a quoted literal;
 * without it compilation stops.
 */
#include "ProgramVersion.h"

#ifndef VEXA_VERSION
#error "VEXA_VERSION comes from the project's version (src/common/CMakeLists.txt)"
#endif

QString ProgramVersion()
{
    return QStringLiteral(VEXA_VERSION);
}

QString VersionText(const QString &program)
{
    return program + QLatin1Char(' ') + ProgramVersion() +
           QStringLiteral("\nCopyright 2026 the VEXA console developers.\n");
}
