// linemap: with arguments it writes a service file and exits; without, it
// opens its window.
#include "linemap/core/CommandLine.h"
#include "linemap/core/ServiceFiles.h"
#include "linemap/ui/TForm1.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char **argv)
{
    if (argc > 1) {
        QStringList args;
        for (int i = 1; i < argc; ++i)
            args << QString::fromLocal8Bit(argv[i]);
        return linemap::RunCommandLine(args, stdout, stderr);
    }
    QApplication app(argc, argv);
    // The menu entry this window belongs to.
    QGuiApplication::setDesktopFileName("org.vexapbx.linemap");
    linemap::TForm1 form;
    form.show();
    // For the documentation: LINEMAP_SCREENSHOT=FILE writes a picture of the
    // window (with the RC file LINEMAP_SCREENSHOT_RC opened) and ends.
    const QString shot = qEnvironmentVariable("LINEMAP_SCREENSHOT");
    if (!shot.isEmpty()) {
        QList<QByteArray> lines;
        QString error;
        const QString rc = qEnvironmentVariable("LINEMAP_SCREENSHOT_RC");
        if (!rc.isEmpty() && linemap::ReadRcFile(rc, lines, error))
            form.setMemoLines(lines);
        form.resize(1100, 700);
        QTimer::singleShot(800, &app, [&] {
            const bool saved = form.grab().save(shot, "PNG");
            app.exit(saved ? 0 : 1);
        });
    }
    return app.exec();
}
