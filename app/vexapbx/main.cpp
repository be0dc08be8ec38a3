// The maintenance console. Only --help and --version are read.
#include "common/core/ConsoleFolders.h"
#include "terminal/core/ConsoleArguments.h"
#include "terminal/core/SessionEndSignals.h"
#include "terminal/core/SingleInstance.h"
#include "terminal/ui/TForm1.h"
#include "terminal/ui/TerminalView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QSessionManager>
#include <QTabWidget>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    if (const int status = ConsoleArguments(args, stdout); status >= 0)
        return status;

    // A second copy ends at once and silently, before it opens anything.
    SingleInstance instance(QFileInfo(QString::fromLocal8Bit(argv[0])).fileName());
    if (instance.IsAlreadyRunning())
        return 0;

    QApplication app(argc, argv);
    QApplication::setApplicationName("VEXA PBX");
    // The menu entry this window belongs to.
    QGuiApplication::setDesktopFileName("org.vexapbx.vexapbx");

    // The end of the session is handled from the first moment: a signal while
    // a start-up box is open still saves the settings and ends with status 0.
    SessionEndSignals endSignals;
    TForm1::Options options;
    options.deferStart = true;
    // An installed console works in the user's data folder, made at the
    // first start.
    const ConsoleFolders folders = ConsoleFolders::ForThisProgram();
    const DataFolderReady ready = PrepareFolders(folders);
    if (!ready.error.isEmpty()) {
        QMessageBox::critical(nullptr, QApplication::applicationName(), ready.error);
        return 1;
    }
    if (ready.created)
        std::fprintf(stderr, "vexapbx: data folder %s created\n", qPrintable(folders.work));
    options.folders = folders;
    options.dataFolderCreated = ready.created;
    TForm1 form{options};
    bool endedBySignal = false;
    QObject::connect(&endSignals, &SessionEndSignals::sessionEnding, &app, [&] {
        endedBySignal = true;
        form.SessionEnd();
        // Also ends the loop of a box that is open.
        app.exit(0);
    });
    // For the demo, the documentation and the package test: the picture
    // mode runs unattended, a start-up box (no cos.dat yet, a damaged file)
    // is answered with its first button.
    const QString shot = qEnvironmentVariable("VEXAPBX_SCREENSHOT");
    QTimer unattended;
    if (!shot.isEmpty()) {
        QObject::connect(&unattended, &QTimer::timeout, &app, [] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible())
                    if (QAbstractButton *b = box->buttons().value(0))
                        b->click();
        });
        unattended.start(200);
    }
    form.Start();
    if (endedBySignal)
        return 0;

    // The session manager first asks for the state to be saved, then ends
    // the program; the end of the session runs when the program quits.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &app,
                     [&](QSessionManager &) { form.SaveSettingsForSession(); });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &app, [&] { form.EndOfSession(); });

    // For the demo and the documentation: a picture of the window, then the end.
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
            // The terminal with its times gutter, for the manual's picture.
            if (qEnvironmentVariableIntValue("VEXAPBX_SCREENSHOT_TIMES"))
                form.Memo1->setTimesShown(true);
            form.grab().save(shot, "PNG");
            form.EndOfSession();
            app.exit(0);
        });

    form.show();
    return app.exec();
}
