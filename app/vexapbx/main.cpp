// The maintenance console. No arguments are read.
#include "terminal/core/SessionEndSignals.h"
#include "terminal/core/SingleInstance.h"
#include "terminal/ui/TForm1.h"

#include <QApplication>
#include <QFileInfo>
#include <QSessionManager>
#include <QTabWidget>
#include <QTimer>

int main(int argc, char **argv)
{
    // A second copy ends at once and silently, before it opens anything.
    SingleInstance instance(QFileInfo(QString::fromLocal8Bit(argv[0])).fileName());
    if (instance.IsAlreadyRunning())
        return 0;

    QApplication app(argc, argv);
    QApplication::setApplicationName("VEXA PBX");

    // The end of the session is handled from the first moment: a signal while
    // a start-up box is open still saves the settings and ends with status 0.
    SessionEndSignals endSignals;
    TForm1::Options options;
    options.deferStart = true;
    TForm1 form{options};
    bool endedBySignal = false;
    QObject::connect(&endSignals, &SessionEndSignals::sessionEnding, &app, [&] {
        endedBySignal = true;
        form.SessionEnd();
        // Also ends the loop of a box that is open.
        app.exit(0);
    });
    form.Start();
    if (endedBySignal)
        return 0;

    // The session manager first asks for the state to be saved, then ends
    // the program; the end of the session runs when the program quits.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &app,
                     [&](QSessionManager &) { form.SaveSettingsForSession(); });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &app, [&] { form.EndOfSession(); });

    // For the demo and the documentation: a picture of the window, then the end.
    const QString shot = qEnvironmentVariable("VEXAPBX_SCREENSHOT");
    if (!shot.isEmpty())
        QTimer::singleShot(2500, &app, [&] {
            const int page = qEnvironmentVariableIntValue("VEXAPBX_SCREENSHOT_PAGE");
            // The settings page asks its password first: the demo has none
            // set, so the empty entry is accepted.
            QTimer::singleShot(300, &app, [] {
                if (QWidget *ask = QApplication::activeModalWidget())
                    QMetaObject::invokeMethod(ask, "accept", Qt::QueuedConnection);
            });
            if (page > 0 && page < form.PageCon->count())
                form.PageCon->setCurrentIndex(page);
            form.grab().save(shot, "PNG");
            form.EndOfSession();
            app.exit(0);
        });

    form.show();
    return app.exec();
}
