#pragma once
// The console's main window: the terminal page, the telephone/trunk page,
// the tables page and the settings page, the launcher images of the
// secondary windows, the capture switch, the status bar and the tray icon.
// It builds and places the widgets and connects them to the console's core
// (ConsoleCore, which owns every core object, the start-up, the receive
// fan-out and the end of the session) and to each other; every rule lives
// in the core, the window shows it.
//
// Start() places the window, then runs the core's start-up; the core's
// signals fill the settings page, the meta-key grid and the status panels as
// each step reads its file. Closing with "Yes", or the end of the session,
// ends the core's session.

#include "common/core/Clock.h"
#include "common/core/ConsoleFolders.h"
#include "common/core/Waiter.h"
#include "console/core/ConsoleCore.h"
#include "settings/core/SettingsFiles.h"
#include "terminal/ui/ConsoleStatusBar.h"
#include "terminal/ui/TerminalPage.h"

#include "terminal/ui/LauncherImage.h"

#include <QCheckBox>
#include <QIcon>
#include <memory>
#include <optional>

class SecondaryWindow;
class QSystemTrayIcon;
class QTabWidget;
class QTimer;
class QMenu;
class QAction;

class AlarmListWindow;
class AlarmNotifier;
class AlarmRulesGroup;
class SyslogGroup;
class AlarmWatch;
class CaptureFiles;
class Dialogs;
class HoldBound;
class IdleLogin;
class KeyInput;
class LinkWatch;
class MetaKeyRow;
class NmsLink;
class OperationEngine;
class PanelTel;
class PanelTrk;
class PrinterFactory;
class QueuedBoxes;
class ReceivePath;
class RemoteServer;
class SerialLink;
class SettingsPage;
class TForm2;
class TForm3;
class TForm4;
class TableReader;
class TablesPage;
class TerminalFind;
class TerminalMenu;
class TerminalScreen;
class TerminalView;

class TForm1 : public QWidget
{
    Q_OBJECT
public:
    struct Options {
        // Run from its own folder: the working folder (settings and data
        // files by bare name) and the program's (capture, log and
        // documentation trees). When neither is given, folders decides.
        QString workDir;
        QString programDir;
        // Where the console's files live; empty: ConsoleFolders for this
        // program, or its own folders when workDir and programDir are given.
        std::optional<ConsoleFolders> folders;
        // An installed console's data folder was made at this start: the
        // month's log says where it is.
        bool dataFolderCreated = false;
        // Serial devices listed first (--port), before VEXAPBX_PORTS.
        QStringList ports;
        Clock *clock = nullptr;
        Dialogs *dialogs = nullptr;
        Waiter *waiter = nullptr;
        SerialLink *link = nullptr;             // null: the real serial port
        AlarmNotifier *alarmNotifier = nullptr; // null: the tray icon's notices
        // True: the constructor builds the window but opens nothing; Start()
        // runs the start-up (so a caller can first wire the end of session).
        bool deferStart = false;
        // The program that shows the manual in a browser (xdg-open); empty:
        // the toolkit's URL handler.
        QString manualOpener;
    };
    explicit TForm1(const Options &options);
    ~TForm1() override;

    // The start-up, when the options deferred it; runs once.
    void Start();
    bool ended() const { return core_->ended(); }

    ConsoleCore &core() const { return *core_; }
    // The status bar's panel texts (0..10).
    QString panelText(int index) const { return StatusBar1->panelText(index); }
    TerminalScreen &screen() const { return core_->screen(); }
    ReceivePath &receivePath() const { return core_->receivePath(); }
    CaptureFiles &captureFiles() const { return core_->captureFiles(); }
    OperationEngine &engine() const { return core_->engine(); }
    IdleLogin &idleLogin() const { return core_->idleLogin(); }
    KeyInput &keyInput() const { return core_->keyInput(); }
    TableReader &tableReader() const { return core_->tableReader(); }
    RemoteServer &remoteServer() const { return core_->remoteServer(); }
    NmsLink &nmsLink() const { return core_->nmsLink(); }
    AlarmWatch &alarmWatch() const { return core_->alarmWatch(); }
    LinkWatch &linkWatch() const { return core_->linkWatch(); }
    HoldBound &holdBound() const { return core_->holdBound(); }
    QueuedBoxes &queuedBoxes() const { return core_->queuedBoxes(); }
    const SettingsWords &settingsWords() const { return core_->settings().words; }
    TerminalView *terminalView() const { return Memo1; }
    TerminalFind *terminalFind() const { return TabSheet1->terminalFind; }
    bool captureSwitchOn() const { return CheckBox3->isChecked(); }
    // The status bar's note (why a send did not go out, why the hold ended).
    QString statusNote() const { return StatusBar1->note(); }

    // Everything that is sent to the exchange goes through here.
    void SendToPort(const QByteArray &bytes) { core_->SendToPort(bytes); }
    // The end of the run (ConsoleCore::endOfSession); later calls do nothing.
    void EndOfSession() { core_->endOfSession(); }
    // A termination signal ends the session.
    void SessionEnd();
    // Ports handed in by --port or a later start: listed, the window raised
    // and the first offered; it is opened only when the operator agrees and
    // passes the settings password. Offers that come while one is asked wait
    // their turn and are asked after it.
    void offerPorts(const QStringList &ports);
    // The session manager asks for the state to be saved; the session may
    // still go on, so the port and the files stay open.
    void SaveSettingsForSession() { core_->saveSettingsForSession(); }

    // The settings word 8 and LineLimit after the "Maximal Capture Lines" box.
    void CaptureContextPopup();
    void CaptureClick();
    void CheckBox3Click(bool checked);
    void PopupMenu2Popup(const QPoint &globalPos);
    void ImageAlarmsClick();

    // Widgets reached by tests.
    QTabWidget *PageCon = nullptr;
    TerminalPage *TabSheet1 = nullptr;
    QWidget *TabSheet2 = nullptr, *TabSheet3 = nullptr, *TabSheet4 = nullptr;
    // The terminal page's own (TabSheet1).
    TerminalView *Memo1 = nullptr;
    MetaKeyRow *GroupBox1 = nullptr;
    TerminalMenu *PopupMenu1 = nullptr;
    PanelTel *PanelTelWidget = nullptr;
    PanelTrk *PanelTrkWidget = nullptr;
    TablesPage *TablesPageWidget = nullptr;
    SettingsPage *SettingsPageWidget = nullptr;
    LauncherImage *ImageTelnet = nullptr, *ImageTelnetConn = nullptr, *ImageDoc = nullptr,
                  *ImageArch = nullptr, *ImageCapture = nullptr, *ImageHelp = nullptr,
                  *ImageAlarms = nullptr;
    QCheckBox *CheckBox3 = nullptr;
    ConsoleStatusBar *StatusBar1 = nullptr;
    QSystemTrayIcon *TrayIcon1 = nullptr;
    QMenu *PopupMenu2 = nullptr; // the status bar's context menu
    QAction *DisconnRAuser = nullptr;
    TForm2 *Form2 = nullptr;
    TForm3 *Form3 = nullptr;
    TForm4 *Form4 = nullptr;
    AlarmListWindow *FormAlarms = nullptr;
    AlarmRulesGroup *PsetAlarms = nullptr;
    SyslogGroup *PsetSyslog = nullptr;

protected:
    void closeEvent(QCloseEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    void buildPages();
    void buildLaunchers();
    void connectStartup();
    void connectSettingsPage();
    void connectViewers(Dialogs *viewerDialogs);
    void connectRemote();
    // The tray icon's notices unless the options name another notifier.
    void connectAlarms(AlarmNotifier *notifier);
    // The syslog forwarder's settings group.
    void connectSyslog();
    void FormResize();
    void PageConChange(int index);
    void ButtonHelpClick();
    void TrayIcon1DblClick();
    // The archive, documentation, telnet and alarm-list windows.
    QList<SecondaryWindow *> secondaryWindows() const;

    std::unique_ptr<Dialogs> ownDialogs_;
    std::unique_ptr<ConsoleCore> core_;
    std::unique_ptr<PrinterFactory> printers_;
    int leavingPage_ = 0;
    bool offering_ = false;     // a port offer waits for its answer
    QStringList offersWaiting_; // ports offered while it waits, in order
    bool NtPlatform = true;
    bool deferStart_ = false;
    QString manualOpener_;
};
