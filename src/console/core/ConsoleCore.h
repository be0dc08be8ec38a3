#pragma once
// The console's core for one run: every object that talks to the exchange,
// writes the archive or serves a peer, the start-up in its fixed order, the
// receive fan-out and the end of the session. It has no widget: a window
// shows what it announces, and a test runs it over a pseudo-terminal with no
// window at all.
//
// What it owns
//   the serial link (or uses the one it is given), the terminal screen, the
//   capture files, the receive path, the idle login, the key input, the meta
//   keys, the extension directory, the operation engine, the table reader,
//   the remote-access server, the NMS link, the alarm watch, the syslog
//   forwarder, the line watch, the hold bound and the queued boxes; and the
//   settings as values
//   (ConsoleSettings). Every object reads its settings from those values;
//   the settings page hands its values over with setSettings() whenever the
//   operator edits one.
//
// Start-up (start(), once)
//    1. the Tables folder in the working folder,
//    2. Setings.ini, the port list and the port: the device remembered by
//       its path, else the saved index (portsListed), then Setings.str
//       (settingsLoaded; the line limit),
//    4. Alarms.ini (alarmRulesLoaded), Syslog.ini with those rules
//       (syslogSettingsLoaded), the port's parameters (portChosen),
//    5. cos.dat (directoryLoaded),
//    6. MetaKey.ini (metaKeysLoaded),
//    7. today's capture file and the month's log (captureSwitchChanged); a
//       remembered device that has gone is logged (statusNote),
//    8. the port, through the line watch (portMissing while that device is
//       away),
//    9. the remote-access listener and the NMS link (startupDone).
// A damaged file is reported once through Dialogs and the defaults stand.
// The session may end while a box of steps 2 to 7 stands (a signal, the
// session manager): nothing more is opened then. From step 8 on no box
// opens (they are queued), so no byte from the exchange is handed on before
// both services are configured.
//
// Receive fan-out (every chunk of the serial link, at most 12 bytes)
//    1. the remote user, then 2. the NMS link: gathered per read into one
//       batch (OutputBatcher), handed to both in that order at the read's
//       end; nothing is gathered while neither wants output,
//    3. the hold, 4. the capture date, 5. trimming, 6. line assembly and
//       7. the capture file, in the receive path (ReceivePath.h),
//    8. the completed-line watchers: the alarm watch, then every watcher
//       added with watchLines(), in the order added, then the syslog
//       forwarder, told whether the line went to the capture file.
// Each line's arrival time goes with it: the capture files write it to the
// day's times record right after the line (step 7), the screen keeps its
// own; neither is a watcher.
// At the end of each read the receive path writes the capture file, then
// the hold bound is checked, then the batch goes out.
//
// End of the session (endOfSession(), once): the job stopped, the port
// closed, the last batch delivered and both services closed, the forwarder
// stopped (its checkpoint stored, its counts in the month's log, which is
// still open), the capture file, its times record and the log closed, word 5 set from the capture
// switch, Setings.ini written.
//
// A new service plugs in here, never into a window: it is built and owned
// in the constructor from the values and folders the core holds; it reads
// completed lines through watchLines() (or raw chunks through the batch, as
// the remote services do); it starts as a step of start() and closes in
// endOfSession(); its failures go to queuedBoxes() or the month's log
// (writeLog()); what the operator should see leaves through a signal of its
// own, which a widget of the service's ui folder shows; a Save of its
// settings group is a function of the core that writes its file and then
// applies it (saveAlarmRules, saveSyslogSettings), so the window only
// connects. A record kept per day takes its name from ArchiveLayout, as the
// capture files, the log, the alarm and the times records do; a reader of
// the capture files finds them there too.
//
// The two services that plugged in so far:
//   the line-times record: written by the capture files with each write of
//   lines (CaptureFiles, ReceivePath), named by ArchiveLayout::timesPath,
//   read back by the viewers; it needs no step and no watcher of its own;
//   the syslog forwarder (SyslogService): built here, Syslog.ini applied in
//   step 4 with the alarm rules (saveAlarmRules hands it new ones), fed as
//   the last line watcher, reading lines back from the capture files by
//   ArchiveLayout, stopped in endOfSession(); its log lines go to the
//   month's log, its state (statusChanged) to the status bar's panel.

#include "alarms/core/AlarmRules.h"
#include "common/core/Clock.h"
#include "common/core/ConsoleFolders.h"
#include "common/core/Waiter.h"
#include "settings/core/ConsoleSettings.h"

#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>

class AlarmNotifier;
class AlarmWatch;
class SyslogService;
struct SyslogSettings;
class CaptureFiles;
class Dialogs;
class ExtensionDirectory;
class HoldBound;
class IdleLogin;
class KeyInput;
class LinkWatch;
class MetaKeys;
class NmsLink;
class OperationEngine;
class OutputBatcher;
class QueuedBoxes;
class ReceivePath;
class RemoteServer;
class SerialLink;
class TableReader;
class TerminalScreen;
class TrunkGroupNames;

class ConsoleCore : public QObject
{
    Q_OBJECT
public:
    struct Parts {
        ConsoleFolders folders;
        // An installed console's data folder was made at this start: the
        // month's log says where it is.
        bool dataFolderCreated = false;
        Clock *clock = nullptr;     // null: the system clock
        Dialogs *dialogs = nullptr; // required
        Waiter *waiter = nullptr;   // null: the event loop
        SerialLink *link = nullptr; // null: the real serial port
        // Serial devices listed first (--port), before VEXAPBX_PORTS.
        QStringList ports;
    };
    // The watchers of completed lines, with the line's number in the run.
    using LineWatcher = std::function<void(const QByteArray &line, quint64 number)>;

    explicit ConsoleCore(const Parts &parts, QObject *parent = nullptr);
    ~ConsoleCore() override;

    const ConsoleFolders &folders() const { return folders_; }
    const QString &workDir() const { return folders_.work; }
    const QString &programDir() const { return folders_.trees; }
    Clock &clock() const { return *clock_; }
    Dialogs &dialogs() const { return *dialogs_; }

    SerialLink &link() const { return *link_; }
    TerminalScreen &screen() const { return *screen_; }
    CaptureFiles &captureFiles() const { return *capture_; }
    ReceivePath &receivePath() const { return *rx_; }
    IdleLogin &idleLogin() const { return *login_; }
    KeyInput &keyInput() const { return *keys_; }
    MetaKeys &metaKeys() const { return *metaKeys_; }
    ExtensionDirectory &directory() const { return *directory_; }
    OperationEngine &engine() const { return *engine_; }
    TableReader &tableReader() const { return *tableReader_; }
    RemoteServer &remoteServer() const { return *remote_; }
    NmsLink &nmsLink() const { return *nms_; }
    AlarmWatch &alarmWatch() const { return *alarms_; }
    // Alarms.ini as it was read at the start, or last saved (the settings
    // page's Save writes it only when its rules changed, keeping what was
    // left out).
    const AlarmsLoad &alarmsAsRead() const { return alarmsRead_; }
    // The settings page's Save of the alarm rules (refused first by
    // AlarmsSaveRefusal against alarmsAsRead()): the write, only when they
    // changed, and from then on the rules of the alarm watch and the
    // forwarder (alarmRulesSaved). Empty on success.
    QString saveAlarmRules(const QList<AlarmRule> &rules);
    // The settings page's Save of the forwarder: Syslog.ini written, then the
    // forwarder restarted with it. Empty on success; nothing changes then.
    QString saveSyslogSettings(const SyslogSettings &settings);
    // The syslog forwarder: Syslog.ini applied at start-up after Alarms.ini,
    // every completed line after the other watchers, stopped at the end of
    // the session before the capture file and the log close.
    SyslogService &syslog() const { return *syslog_; }
    LinkWatch &linkWatch() const { return *linkWatch_; }
    HoldBound &holdBound() const { return *holdBound_; }
    QueuedBoxes &queuedBoxes() const { return *boxes_; }

    // The settings as the operator last edited them; words as last saved.
    const ConsoleSettings &settings() const { return settings_; }
    void setSettings(const ConsoleSettings &values);
    // Setings.ini's words: the settings page's Save writes them here.
    SettingsWords &words() { return settings_.words; }
    const QStringList &ports() const { return ports_; }
    // The port and speed the line watch keeps open.
    const QString &portName() const { return portName_; }
    qint32 baud() const { return baud_; }

    // A watcher of completed lines, after the alarm watch (fan-out step 8).
    void watchLines(LineWatcher watcher);

    // Everything that is sent to the exchange goes through here.
    void SendToPort(const QByteArray &bytes);
    // One entry in the month's log; a failure is a queued box.
    void writeLog(const QByteArray &line);

    // The start-up above; runs once.
    void start();
    bool started() const { return started_; }
    bool ended() const { return ended_; }
    // The end of the run; runs once. byOperator: a failure to write
    // Setings.ini is shown in a box, else written to standard error.
    void endOfSession(bool byOperator = false);
    // The session manager asks for the state: Setings.ini is written, the
    // port and files stay open.
    void saveSettingsForSession();

    // The "Capture File" switch (word 5 follows it).
    bool captureSwitchOn() const { return captureSwitch_; }
    void setCaptureSwitch(bool on);
    // "Maximal Capture Lines": a new line limit goes to word 8.
    void askLineLimit(bool ntPlatform);

    // The port chosen on the settings page: reopened (and retried) through
    // the line watch, or closed when none is chosen.
    void reopenPort(const QString &port, qint32 baud);
    void closePort();

    // The settings page's Save: the NMS link starts again on the values as
    // they stand. What it held for its host and dropped is a fact for the
    // log and the status bar.
    void restartNms();

    // The question that offers a port handed in by a later start, given the
    // port the settings page shows; empty when that port is already open.
    QString portOfferQuestion(const QString &port, const QString &shown) const;
    // The port saved on the settings page is remembered by its path.
    void portSaved(const QString &port);

    // Class.dat in the working folder.
    QList<QByteArray> loadTrunkGroupNames(QString *error) const;
    QString saveTrunkGroupNames(const QList<QByteArray> &names);

signals:
    void portsListed(const QStringList &ports);
    // Setings.ini and Setings.str were read; lineSettingsRead: Setings.ini
    // was there.
    void settingsLoaded(const ConsoleSettings &values, bool lineSettingsRead);
    void alarmRulesLoaded(const QList<AlarmRule> &rules);
    void syslogSettingsLoaded(const SyslogSettings &settings);
    // A Save put new alarm rules in effect (the archive's colours follow).
    void alarmRulesSaved();
    // The port and speed the settings name, before the port is opened.
    void portChosen(const QString &port, qint32 baud);
    // The remembered device is not there: panel 1 says so until a port is
    // chosen.
    void portMissing(const QString &path, const QString &note);
    void directoryLoaded(bool available);
    void metaKeysLoaded(const QList<MetaKeyRecord> &records);
    void captureSwitchChanged(bool on);
    // The start-up has run to its end.
    void startupDone();
    // Class.dat was written with these names.
    void trunkGroupNamesSaved(const TrunkGroupNames &names);
    // A fact the operator should see in the status bar.
    void statusNote(const QString &text);
    // Keys asked for something only the window has.
    void terminalFocusRequested();
    void captureSwitchVisibilityToggled();
    void spreadsheetModeRequested();

private:
    void syslogReport(const QString &text);
    void logHeldSyslogReports();
    void reportStartupError(const QString &text);
    void loadMetaKeyIni();
    void writeSetingsIni(bool byOperator);

    ConsoleFolders folders_;
    bool dataFolderCreated_ = false;
    std::unique_ptr<SystemClock> ownClock_;
    std::unique_ptr<EventLoopWaiter> ownWaiter_;
    std::unique_ptr<SerialLink> ownLink_;
    Clock *clock_ = nullptr;
    Dialogs *dialogs_ = nullptr;
    Waiter *waiter_ = nullptr;
    SerialLink *link_ = nullptr;

    ConsoleSettings settings_;
    QStringList firstPorts_;
    QStringList ports_;
    QString portName_;
    qint32 baud_ = 1200;
    bool captureSwitch_ = false;
    bool captureSwitchSet_ = false;
    bool started_ = false;
    bool ended_ = false;
    QList<LineWatcher> lineWatchers_;

    std::unique_ptr<QueuedBoxes> boxes_;
    std::unique_ptr<TerminalScreen> screen_;
    std::unique_ptr<CaptureFiles> capture_;
    std::unique_ptr<ReceivePath> rx_;
    std::unique_ptr<IdleLogin> login_;
    std::unique_ptr<ExtensionDirectory> directory_;
    std::unique_ptr<OperationEngine> engine_;
    std::unique_ptr<KeyInput> keys_;
    std::unique_ptr<MetaKeys> metaKeys_;
    std::unique_ptr<TableReader> tableReader_;
    std::unique_ptr<LinkWatch> linkWatch_;
    std::unique_ptr<HoldBound> holdBound_;
    std::unique_ptr<RemoteServer> remote_;
    std::unique_ptr<NmsLink> nms_;
    std::unique_ptr<OutputBatcher> toRemote_;
    std::unique_ptr<AlarmWatch> alarms_;
    AlarmsLoad alarmsRead_;
    // Last, so that it ends first: its thread reads the clock and its last
    // report goes to the log.
    std::unique_ptr<SyslogService> syslog_;
    // The forwarder's reports while the month's log was closed (capture
    // off), written once it is open again.
    static constexpr int SyslogHeldReports = 50;
    QStringList syslogHeld_;
    quint64 syslogHeldMore_ = 0;
    quint64 syslogDroppedAtOff_ = 0;
};
