#pragma once
// The console's main window: the terminal page, the telephone/trunk page,
// the tables page and the settings page, the launcher images of the
// secondary windows, the capture switch, the ten-panel status bar and the
// tray icon. It owns the console's core objects for the whole run and wires
// them together; every rule lives in those objects, the window shows them.
//
// Start-up (FormCreate) runs its steps in a fixed order: tables folder, port
// list, placement, the terminal's first line, the settings files, the port
// parameters and status panels, the meta-key headings, cos.dat, the meta-key
// row, today's capture and log files, the port, remote access, NMS, the
// first page. The end of the run (closing with "Yes", or the end of the
// session) deactivates the port, closes the files and writes Setings.ini.

#include "common/core/Clock.h"
#include "common/core/ConsoleFolders.h"
#include "common/core/Waiter.h"
#include "settings/core/SettingsFiles.h"

#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QSystemTrayIcon;
class QTabWidget;
class QTableWidget;
class QFrame;
class QTimer;

class Dialogs;
class SerialLink;
class TerminalScreen;
class ReceivePath;
class CaptureFiles;
class IdleLogin;
class KeyInput;
class MetaKeys;
class MetaKeyRow;
class TerminalMenu;
class TerminalView;
class OperationEngine;
class ExtensionDirectory;
class PanelTel;
class PanelTrk;
class SettingsPage;
class TForm2;
class TForm3;
class TForm4;
class LinkWatch;
class QueuedBoxes;
class HoldBound;
class RemoteServer;
class NmsLink;
class OutputBatcher;
class QMenu;
class QAction;
class TerminalFind;
class PrinterFactory;
class TableReader;
class TablesPage;
class AlarmWatch;
class AlarmNotifier;
class AlarmListWindow;
class SyslogGroup;
class SyslogService;
class AlarmRulesGroup;

// A clickable 32 x 32 image with a hint.
class LauncherImage : public QLabel
{
    Q_OBJECT
public:
    using QLabel::QLabel;
signals:
    void clicked();
    void rightClicked(QPoint globalPos);

protected:
    void mouseReleaseEvent(QMouseEvent *e) override;
};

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
    };
    explicit TForm1(const Options &options);
    ~TForm1() override;

    // The start-up (FormCreate), when the options deferred it; runs once.
    void Start();
    // The run has ended (closing with "Yes", or the end of the session).
    bool ended() const { return ended_; }

    // The status bar's panel texts (0..9).
    QString panelText(int index) const;
    TerminalScreen &screen() const { return *screen_; }
    ReceivePath &receivePath() const { return *rx_; }
    CaptureFiles &captureFiles() const { return *capture_; }
    OperationEngine &engine() const { return *engine_; }
    IdleLogin &idleLogin() const { return *login_; }
    KeyInput &keyInput() const { return *keys_; }
    TerminalView *terminalView() const { return Memo1; }
    const SettingsWords &settingsWords() const { return SettingsWordsValue; }
    bool captureSwitchOn() const;

    // Everything that is sent to the exchange goes through here.
    void SendToPort(const QByteArray &bytes);

    // The end of the run: port deactivated, capture and log closed, word 5
    // refreshed, Setings.ini written. Runs once; later calls do nothing.
    void EndOfSession();

    // A termination signal ends the session.
    void SessionEnd();

    // Ports handed in by --port or a later start: listed, the window raised
    // and the first offered; it is opened only when the operator agrees and
    // passes the settings password.
    void offerPorts(const QStringList &ports);

    // The session manager asks for the state to be saved; the session may
    // still go on (a cancelled logout, a session save), so the port and the
    // files stay open: Setings.ini is written and capture lines are on disk.
    void SaveSettingsForSession();

    // The settings word 8 and LineLimit after the "Maximal Capture Lines" box.
    void CaptureContextPopup();
    void CaptureClick();
    void CheckBox3Click(bool checked);

    // Widgets reached by tests and by later pages.
    QTabWidget *PageCon = nullptr;
    QWidget *TabSheet1 = nullptr, *TabSheet2 = nullptr, *TabSheet3 = nullptr, *TabSheet4 = nullptr;
    TerminalView *Memo1 = nullptr;
    MetaKeyRow *GroupBox1 = nullptr;
    TerminalMenu *PopupMenu1 = nullptr;
    PanelTel *PanelTelWidget = nullptr;
    LauncherImage *ImageTelnet = nullptr, *ImageTelnetConn = nullptr, *ImageDoc = nullptr,
                  *ImageArch = nullptr, *ImageCapture = nullptr, *ImageHelp = nullptr;
    QCheckBox *CheckBox3 = nullptr;
    QWidget *StatusBar1 = nullptr;
    QSystemTrayIcon *TrayIcon1 = nullptr;
    // Settings page controls: they hold the values being edited.
    QWidget *PanelSetMeta = nullptr, *PsetRA = nullptr;
    QTableWidget *StringGrid1 = nullptr;
    QCheckBox *CheckBox1 = nullptr, *CheckBox2 = nullptr, *ChBautho = nullptr, *CBoxEnDi = nullptr,
              *CBoxTrap = nullptr;
    QComboBox *ComboBox1 = nullptr, *ComboBox2 = nullptr;
    QLineEdit *Edit2 = nullptr, *Epass = nullptr, *EsetPass = nullptr, *EpassRA = nullptr,
              *EpassRAviewer = nullptr, *EipAddRA = nullptr, *EportRA = nullptr, *EipTrap = nullptr,
              *EportTrap = nullptr;
    // Tables page (placeTablesPage).
    TablesPage *TablesPageWidget = nullptr;
    TableReader &tableReader() const { return *tableReader_; }
    // Settings page and trunk panel (they own the controls above).
    SettingsPage *SettingsPageWidget = nullptr;
    PanelTrk *PanelTrkWidget = nullptr;
    TForm2 *Form2 = nullptr;
    TForm3 *Form3 = nullptr;
    TForm4 *Form4 = nullptr;
    TerminalFind *terminalFind() const { return terminalFind_; }

    // Remote access and NMS forwarding (TForm1Remote.cpp). The settings
    // page's Save calls remoteServer().restart() and nmsLink().restart().
    RemoteServer &remoteServer() const { return *remote_; }
    NmsLink &nmsLink() const { return *nms_; }
    QMenu *PopupMenu2 = nullptr; // the status bar's context menu
    QAction *DisconnRAuser = nullptr;
    void PopupMenu2Popup(const QPoint &globalPos);

protected:
    void closeEvent(QCloseEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void changeEvent(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildWindow();
    void buildSettingsControls();
    void placeTablesPage();
    void placeTrunkPanel();
    void wireSettingsPage();
    void wireSettingsServices();
    void FormCreate();
    void FormResize();
    void layoutTerminalPage();
    void FormActivate();
    void setPanel(int index, const QString &text);
    void refreshStatus();
    void reportStartupError(const QString &text);
    void PageConChange(int index);
    void PageConChanging(int leaving);
    void ButtonHelpClick();
    void ImageDocClick();
    void ImageTelnetClick();
    // The telnet window: its folder and boxes, and its session indicator.
    void wireTelnet();
    void ButtonArchClick();
    void TrayIcon1DblClick();
    void writeSetingsIni();
    void loadMetaKeyIni();
    void wireRemote();
    void startRemote();
    void closeRemote();

    // ---- The alarm watch (TForm1Alarms.cpp) ----
public:
    AlarmWatch &alarmWatch() const { return *alarms_; }
    AlarmListWindow *FormAlarms = nullptr;
    AlarmRulesGroup *PsetAlarms = nullptr;
    SyslogGroup *PsetSyslog = nullptr;
    QLabel *PanelSyslog = nullptr; // made when forwarding first starts
    SyslogService &syslogService() const { return *syslog_; }
    LauncherImage *ImageAlarms = nullptr;
    void ImageAlarmsClick();

private:
    void wireAlarms();
    void loadAlarmRules();
    // The syslog forwarder: its settings group, its status panel, its feed.
    void wireSyslog();
    void loadSyslogSettings();
    void showSyslogState();
    void showAlarmState();
    std::unique_ptr<AlarmWatch> alarms_;
    std::unique_ptr<SyslogService> syslog_;
    std::unique_ptr<AlarmNotifier> ownAlarmNotifier_;
    QIcon trayIcon_;
    int shownAlarmState_ = -2; // the severity shown, -1: none, -2: not yet shown
    // ---- end of the alarm watch block ----

    // ---- The serial line never fails silently ----
public:
    LinkWatch &linkWatch() const { return *linkWatch_; }
    HoldBound &holdBound() const { return *holdBound_; }
    QueuedBoxes &queuedBoxes() const { return *boxes_; }
    // The status bar's note (why a send did not go out, why the hold ended).
    QString statusNote() const;

private:
    void wireLineWatch();
    void showStatusNote(const QString &text);
    std::unique_ptr<QueuedBoxes> boxes_;
    std::unique_ptr<LinkWatch> linkWatch_;
    std::unique_ptr<HoldBound> holdBound_;
    QLabel *StatusNote = nullptr;
    QTimer *statusNoteTimer_ = nullptr;
    bool closingByOperator_ = false;
    bool started_ = false;
    bool captureSwitchSet_ = false;
    // ---- end of the serial line block ----

    // Viewers, printing and search.
    void wireViewers();
    std::unique_ptr<PrinterFactory> printers_;
    TerminalFind *terminalFind_ = nullptr;

    Options opt_;
    ConsoleFolders folders_;
    std::unique_ptr<SystemClock> ownClock_;
    std::unique_ptr<Dialogs> ownDialogs_;
    std::unique_ptr<EventLoopWaiter> ownWaiter_;
    Clock *clock_ = nullptr;
    Dialogs *dialogs_ = nullptr;
    Waiter *waiter_ = nullptr;

    SerialLink *link_ = nullptr;
    std::unique_ptr<SerialLink> ownLink_;
    std::unique_ptr<TerminalScreen> screen_;
    std::unique_ptr<CaptureFiles> capture_;
    std::unique_ptr<ReceivePath> rx_;
    std::unique_ptr<IdleLogin> login_;
    std::unique_ptr<KeyInput> keys_;
    std::unique_ptr<MetaKeys> metaKeys_;
    std::unique_ptr<ExtensionDirectory> directory_;
    std::unique_ptr<OperationEngine> engine_;
    std::unique_ptr<RemoteServer> remote_;
    std::unique_ptr<NmsLink> nms_;
    std::unique_ptr<TableReader> tableReader_;
    std::unique_ptr<OutputBatcher> toRemote_; // the chunks for the remote user and the NMS link

    QList<QLabel *> panels_;
    SettingsWords SettingsWordsValue;
    bool NtPlatform = true;
    bool ended_ = false;
    bool offering_ = false; // a port offer waits for its answer
    bool startupErrorShown_ = false;
    int leavingPage_ = 0;
    QString portName_;
    qint32 baud_ = 1200;
};
