// The maintenance console. Reads --help, --version and --port PATH.
#include "alarms/ui/AlarmListWindow.h"
#include "common/core/ConsoleFolders.h"
#include "telnet/ui/TForm4.h"
#include "terminal/core/CommPorts.h"
#include "terminal/core/ConsoleArguments.h"
#include "terminal/core/InstanceChannel.h"
#include "terminal/core/SessionEndSignals.h"
#include "terminal/core/SingleInstance.h"
#include "terminal/ui/TForm1.h"
#include "terminal/ui/TerminalView.h"
#include "viewers/ui/ArchiveFindDialog.h"
#include "viewers/ui/ArchiveTextView.h"
#include "viewers/ui/TForm2.h"
#include "viewers/ui/TForm3.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QSessionManager>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const ConsoleStart start = ConsoleArguments(args, stdout, stderr, QDir::currentPath());
    if (start.exitStatus >= 0)
        return start.exitStatus;

    // A second copy ends at once and silently, before it opens anything,
    // unless it was given ports: those it hands to the running console.
    SingleInstance instance(QFileInfo(QString::fromLocal8Bit(argv[0])).fileName());
    if (!instance.folderWarning().isEmpty())
        std::fprintf(stderr, "vexapbx: %s; the console's lock and socket are %s\n",
                     qPrintable(instance.folderWarning()),
                     instance.lockPath().isEmpty()
                         ? "not made: a second start is not told apart"
                         : qPrintable("in " + QFileInfo(instance.lockPath()).path()));
    if (instance.IsAlreadyRunning()) {
        const QStringList offered =
            !start.ports.isEmpty() ? start.ports : GetCommPorts(qgetenv("VEXAPBX_PORTS"), {});
        if (offered.isEmpty())
            return 0;
        QCoreApplication core(argc, argv);
        QString error;
        if (!InstanceChannel::offerPorts(instance.channelPath(), offered, &error)) {
            std::fprintf(stderr, "vexapbx: a console is already running and did not answer (%s)\n",
                         qPrintable(error));
            return 1;
        }
        std::fprintf(stderr, "vexapbx: the port %s was handed to the console already running\n",
                     qPrintable(offered.first()));
        return 0;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName("VEXA PBX");
    // The menu entry this window belongs to.
    QGuiApplication::setDesktopFileName("org.vexapbx.vexapbx");

    // The end of the session is handled from the first moment: a signal while
    // a start-up box is open still saves the settings and ends with status 0.
    SessionEndSignals endSignals;
    TForm1::Options options;
    options.deferStart = true;
    options.manualOpener = QStringLiteral("xdg-open");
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
    // --port lists its devices first, before those of VEXAPBX_PORTS.
    options.ports = start.ports;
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
                    if (QAbstractButton *b = box->buttons().value(0)) {
                        // Said on stderr, so an unattended run shows what it passed.
                        std::fprintf(stderr, "vexapbx: unattended, answered: %s\n",
                                     qPrintable(box->text()));
                        b->click();
                    }
        });
        unattended.start(200);
    }
    // Later starts given ports reach this console from here on, a start-up
    // box standing or not; what arrives before the window is up is offered
    // once it is.
    InstanceChannel channel(instance.channelPath());
    QString channelError;
    if (!channel.listen(&channelError))
        std::fprintf(stderr, "vexapbx: later starts cannot reach this console: %s\n",
                     qPrintable(channelError));
    QStringList offered = start.ports;
    bool windowUp = false;
    QObject::connect(&channel, &InstanceChannel::portsOffered, &form,
                     [&](const QStringList &ports) {
                         if (windowUp)
                             form.offerPorts(ports);
                         else if (offered.isEmpty())
                             offered = ports;
                     });

    form.Start();
    if (endedBySignal)
        return 0;

    // The session manager first asks for the state to be saved, then ends
    // the program; the end of the session runs when the program quits.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &app,
                     [&](QSessionManager &) { form.SaveSettingsForSession(); });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &app, [&] { form.EndOfSession(); });

    // For the demo and the documentation: a picture of the window, then the
    // end. VEXAPBX_SCREENSHOT_PAGE picks the page, VEXAPBX_SCREENSHOT_WINDOW
    // one of the windows of the launchers instead (archive: today's capture,
    // archive-find: today's fault reports found, documentation: the first
    // document of the first set, telnet, alarms).
    QWidget *pictured = &form;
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
            // The terminal and the archive with their times, for the manual's
            // pictures (for the picture only: not kept in View.ini).
            const bool times = qEnvironmentVariableIntValue("VEXAPBX_SCREENSHOT_TIMES");
            if (times) {
                const QSignalBlocker notKept(form.Memo1);
                form.Memo1->setTimesShown(true);
            }
            const QString window = qEnvironmentVariable("VEXAPBX_SCREENSHOT_WINDOW");
            if (window == QLatin1String("archive")) {
                emit form.ImageArch->clicked();
                form.Form2->resetToDate(QDate::currentDate());
                form.Form2->ButtonOpenClick();
                if (times) {
                    const QSignalBlocker notKept(form.Form2->MemoArch);
                    form.Form2->MemoArch->setTimesShown(true);
                }
                pictured = form.Form2;
            } else if (window == QLatin1String("archive-find")) {
                // Today's fault reports, found by "Find in Archive".
                emit form.ImageArch->clicked();
                form.Form2->ButtonFindAllClick();
                form.Form2->FindAllDialog->EditText->setText(QStringLiteral("ALM"));
                form.Form2->FindAllDialog->DateFrom->setDate(QDate::currentDate());
                form.Form2->FindAllDialog->DateTo->setDate(QDate::currentDate());
                form.Form2->FindAllDialog->search();
                pictured = form.Form2->FindAllDialog;
            } else if (window == QLatin1String("documentation")) {
                emit form.ImageDoc->clicked();
                form.Form3->BconClick();
                if (form.Form3->ListBox1->count() > 0) {
                    form.Form3->ListBox1->setCurrentRow(0);
                    form.Form3->ListBox1DblClick();
                }
                pictured = form.Form3;
            } else if (window == QLatin1String("telnet")) {
                emit form.ImageTelnet->clicked();
                pictured = form.Form4;
            } else if (window == QLatin1String("alarms")) {
                emit form.ImageAlarms->clicked();
                pictured = form.FormAlarms;
            }
            // Without a window manager nothing maximises the viewers: they
            // take the main window's size.
            if (pictured != &form)
                pictured->resize(form.size());
            // Time for the window to be laid out and painted.
            QTimer::singleShot(800, &app, [&] {
                pictured->grab().save(shot, "PNG");
                form.EndOfSession();
                app.exit(0);
            });
        });

    form.show();
    QTimer::singleShot(0, &form, [&] {
        windowUp = true;
        if (!offered.isEmpty())
            form.offerPorts(offered);
    });
    // For the benchmarks and the documentation: the alarm list open beside
    // the window from the start.
    if (qEnvironmentVariableIntValue("VEXAPBX_OPEN_ALARM_LIST") == 1)
        form.ImageAlarmsClick();
    return app.exec();
}
