// Core tests run with an event loop (serial port, timers) but no widgets.
// Started with VEXA_LOCK_CHILD=<folder>, the program acts as a second
// console start for the single-instance test instead.

#include "terminal/core/SingleInstance.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    const QByteArray lockFolder = qgetenv("VEXA_LOCK_CHILD");
    if (!lockFolder.isEmpty()) {
        QCoreApplication app(argc, argv);
        SingleInstance instance(QStringLiteral("vexapbx"), QString::fromLocal8Bit(lockFolder));
        return instance.IsAlreadyRunning() ? 3 : 0;
    }
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
