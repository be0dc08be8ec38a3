#pragma once
// pbxsim's command line.

#include "Exchange.h"

#include <QString>
#include <QStringList>

struct SimOptions {
    ExchangeOptions exchange;
    QString link;
    QByteArray banner = Exchange::defaultBanner();
    bool noBanner = false;
    bool bannerOnOpen = false;
    int bytesPerSecond = 0;
    double floodMiB = 0;
    bool floodExit = false;
    int floodFaultEvery = 0;
    double faultSeconds = 0;
    QString cosFile;
    QStringList dumpFiles;
    bool exitWithParent = false;
    QString traceFile;
};

// Parses the arguments (program name first). On --help or an error, returns
// false with the text to print in *message and the exit code in *exitCode.
bool parseSimOptions(const QStringList &arguments, SimOptions *options, QString *message,
                     int *exitCode);
