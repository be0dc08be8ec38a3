#pragma once
// The version of every program of this project: the build's project version,
// set in one place (the top-level CMakeLists.txt).

#include <QString>

QString ProgramVersion();
// "NAME VERSION" and the copyright line, as --version prints them.
QString VersionText(const QString &program);
