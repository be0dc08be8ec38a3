// linemap: with arguments it writes a service file and exits; without, it
// opens its window.
#include "linemap/core/CommandLine.h"
#include "linemap/ui/TForm1.h"

#include <QApplication>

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
    return app.exec();
}
