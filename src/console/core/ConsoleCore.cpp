#include "console/core/ConsoleCore.h"

#include "alarms/core/AlarmRules.h"
#include "alarms/core/AlarmWatch.h"
#include "common/core/Cp1251.h"
#include "operations/core/ExtensionDirectory.h"
#include "operations/core/OperationEngine.h"
#include "remote/core/NmsLink.h"
#include "remote/core/OutputBatcher.h"
#include "remote/core/RemoteServer.h"
#include "syslog/core/SyslogService.h"
#include "tables/core/TableFile.h"
#include "tables/core/TableReader.h"
#include "tables/core/TrunkGroupNames.h"
#include "terminal/core/CaptureFiles.h"
#include "terminal/core/CommPorts.h"
#include "terminal/core/HoldBound.h"
#include "terminal/core/IdleLogin.h"
#include "terminal/core/InstanceChannel.h"
#include "terminal/core/KeyInput.h"
#include "terminal/core/LinkWatch.h"
#include "terminal/core/MetaKeys.h"
#include "terminal/core/QtSerialLink.h"
#include "terminal/core/QueuedBoxes.h"
#include "terminal/core/ReceivePath.h"
#include "terminal/core/TerminalScreen.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <cstdio>
#include <utility>

ConsoleCore::ConsoleCore(const Parts &parts, QObject *parent)
    : QObject(parent), folders_(parts.folders), dataFolderCreated_(parts.dataFolderCreated),
      dialogs_(parts.dialogs), firstPorts_(parts.ports)
{
    Q_ASSERT(dialogs_);
    if (!parts.clock)
        ownClock_ = std::make_unique<SystemClock>();
    clock_ = parts.clock ? parts.clock : ownClock_.get();
    if (!parts.waiter)
        ownWaiter_ = std::make_unique<EventLoopWaiter>();
    waiter_ = parts.waiter ? parts.waiter : ownWaiter_.get();
    if (!parts.link)
        ownLink_ = std::make_unique<QtSerialLink>();
    link_ = parts.link ? parts.link : ownLink_.get();
    // Until start-up reads it, a Save of the alarm rules writes a new file.
    alarmsRead_.path = QDir(workDir()).filePath(AlarmsIniName);

    const auto send = [this](const QByteArray &b) { SendToPort(b); };
    // Boxes of the receive path and the services wait for the event loop.
    boxes_ = std::make_unique<QueuedBoxes>(*dialogs_);
    screen_ = std::make_unique<TerminalScreen>();
    capture_ = std::make_unique<CaptureFiles>(programDir(), *clock_);
    rx_ = std::make_unique<ReceivePath>(*screen_, capture_.get());

    login_ = std::make_unique<IdleLogin>(
        *screen_, *waiter_, *dialogs_,
        IdleLogin::Hooks{send, [this] { return settings_.serial.autoLogin; },
                         [this] { return settings_.remote.Epass; },
                         [this] { rx_->setSelectionPromptSeen(false); }});
    directory_ = std::make_unique<ExtensionDirectory>();
    engine_ = std::make_unique<OperationEngine>(
        *screen_, *login_, *dialogs_,
        OperationEngine::Hooks{send, [this](const QByteArray &line) { writeLog(line); },
                               [this] { return capture_->switchOn(); },
                               [this] { return settings_.timeoutText; }});
    rx_->operationRunning = [this] { return engine_->jobRunning(); };
    keys_ = std::make_unique<KeyInput>(
        *login_,
        KeyInput::Hooks{send, [this] { return engine_->jobRunning(); },
                        [this] { return settings_.serial.sendLf; },
                        [this] { return rx_->captureView(); }, [this] { rx_->CaptureClick(); },
                        [this] { return rx_->selectionPromptSeen(); },
                        [this](bool on) { link_->setBreak(on); },
                        // the break waits without letting messages through
                        [](int ms) { QThread::msleep(ulong(ms)); },
                        [this] { emit captureSwitchVisibilityToggled(); },
                        [this] { emit spreadsheetModeRequested(); }});
    metaKeys_ = std::make_unique<MetaKeys>(
        *login_, MetaKeys::Hooks{send, [this] { return engine_->jobRunning(); },
                                 [this] { emit terminalFocusRequested(); }});
    // Reading a table is a mode-4 job of the engine.
    tableReader_ = std::make_unique<TableReader>(
        *engine_, *dialogs_, workDir(),
        TableReader::Hooks{send, [this] { return settings_.timeoutText; }});

    // Fan-out, steps 3 to 7: the receive path; it writes the capture file
    // once per read.
    connect(link_, &SerialLink::chunkReceived, rx_.get(),
            &ReceivePath::SerialPortNG1RxClusterEvent);
    connect(link_, &SerialLink::burstEnded, rx_.get(), &ReceivePath::endOfBurst);
    rx_->setFlushAtBurstEnd(true);
    connect(rx_.get(), &ReceivePath::ioError, boxes_.get(), &QueuedBoxes::post);

    // The line never fails silently: losses and returns go to the log; the
    // line cut by a loss ends there, on screen and in the capture file.
    linkWatch_ =
        std::make_unique<LinkWatch>(*link_, [this](const QByteArray &line) { writeLog(line); });
    linkWatch_->setClock(*clock_);
    connect(link_, &SerialLink::lost, rx_.get(), &ReceivePath::lineBroken);
    connect(linkWatch_.get(), &LinkWatch::problem, boxes_.get(), &QueuedBoxes::post);
    holdBound_ = std::make_unique<HoldBound>(*rx_, *clock_);
    // After the receive path has taken the read.
    connect(link_, &SerialLink::burstEnded, holdBound_.get(), &HoldBound::check);

    // Fan-out, steps 1 and 2: the remote user, then the NMS link.
    const auto bytes = [this](QByteArray RemoteSettings::*field) {
        return [this, field] { return settings_.remote.*field; };
    };
    remote_ = std::make_unique<RemoteServer>(
        RemoteServer::Settings{[this] { return settings_.remote.CBoxEnDi; },
                               bytes(&RemoteSettings::EipAddRA), bytes(&RemoteSettings::EportRA),
                               bytes(&RemoteSettings::EpassRA),
                               bytes(&RemoteSettings::EpassRAviewer)},
        RemoteServer::Hooks{send, [this] { return link_->pendingBytes(); }}, *clock_, *boxes_);
    nms_ = std::make_unique<NmsLink>(
        NmsLink::Settings{[this] { return settings_.remote.CBoxTrap; },
                          bytes(&RemoteSettings::EipTrap), bytes(&RemoteSettings::EportTrap),
                          programDir() + QStringLiteral("/nms-backlog.tmp")},
        *clock_, *boxes_);
    // Lines sent again after a connection ended, and lockouts, are facts
    // for the record.
    const auto record = [this](const QString &line) {
        writeLog(line.toUtf8());
        emit statusNote(line);
    };
    connect(nms_.get(), &NmsLink::report, this, record);
    connect(remote_.get(), &RemoteServer::report, this, record);
    // Nothing can come between the chunks of one read, so one batch per read
    // (during a flood, per few reads) is the same as each chunk on its own,
    // at a fraction of the cost.
    toRemote_ = std::make_unique<OutputBatcher>([this](const QByteArray &b) {
        remote_->PbxOutput(b);
        nms_->PbxOutput(b);
    });
    rx_->remoteServices = [this](const QByteArray &chunk) {
        if (remote_->wantsOutput() || nms_->wantsOutput())
            toRemote_->add(chunk);
    };
    connect(link_, &SerialLink::burstEnded, toRemote_.get(), &OutputBatcher::readEnded);

    // Fan-out, step 8: the alarm watch first, then the other watchers.
    alarms_ = std::make_unique<AlarmWatch>(*clock_);
    alarms_->setProgramFolder(programDir());
    alarms_->screenBase = [this] { return screen_->removedLines(); };
    alarms_->captureOn = [this] { return capture_->switchOn(); };
    alarms_->restoreToday(); // the count of a restart on the same day
    connect(alarms_.get(), &AlarmWatch::problem, boxes_.get(), &QueuedBoxes::post);
    connect(alarms_.get(), &AlarmWatch::ruleSwitchedOff, this,
            [this](const QString &text) { writeLog(text.toUtf8()); });
    alarms_->capturePlace = [this] {
        const ReceivePath::CapturePlace p = rx_->deliveredCapturePlace();
        return std::make_pair(p.day, p.line);
    };
    alarms_->arrivalMs = [this] { return rx_->deliveredArrivalMs(); };
    rx_->lineCompleted = [this](const QByteArray &line, quint64 number) {
        alarms_->lineCompleted(line, number);
        for (const LineWatcher &w : lineWatchers_)
            w(line, number);
        // Whether the line went to the capture file decides where the
        // forwarder reads it from: the file, or its queue in memory.
        // Its time is the clock reading the capture's times record holds, so
        // a line sent live and sent again from the file carry the same one.
        const ReceivePath::CapturePlace place = rx_->deliveredCapturePlace();
        syslog_->lineCompleted(line, capture_->switchOn() && capture_->captureOpen(),
                               rx_->deliveredArrivalMs(), place.day, place.line);
    };
    syslog_ = std::make_unique<SyslogService>(*clock_, programDir());
    connect(syslog_.get(), &SyslogService::logLine, this, &ConsoleCore::syslogReport);
}

ConsoleCore::~ConsoleCore()
{
    // The objects refer to each other; end the job and the link first.
    engine_->timer1().stop();
    disconnect(link_, nullptr, rx_.get(), nullptr);
    holdBound_.reset();
    linkWatch_.reset();
}

void ConsoleCore::setSettings(const ConsoleSettings &values)
{
    // The words are the core's: only a Save or the session changes them.
    const SettingsWords words = settings_.words;
    settings_ = values;
    settings_.words = words;
}

QString ConsoleCore::saveAlarmRules(const QList<AlarmRule> &rules)
{
    const QString error = SaveChangedAlarmsIni(alarmsRead_, rules);
    if (!error.isEmpty())
        return error;
    alarms_->setRules(rules);
    syslog_->setRules(rules);
    emit alarmRulesSaved();
    return QString();
}

QString ConsoleCore::saveSyslogSettings(const SyslogSettings &settings)
{
    const QString error = SaveSyslogIni(QDir(workDir()).filePath(SyslogIniName), settings);
    if (error.isEmpty())
        syslog_->apply(settings, alarms_->rules());
    return error;
}

void ConsoleCore::watchLines(LineWatcher watcher)
{
    lineWatchers_ << std::move(watcher);
}

void ConsoleCore::SendToPort(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    if (!linkWatch_->admit())
        return;
    link_->send(bytes);
}

void ConsoleCore::writeLog(const QByteArray &line)
{
    // Shown after the handler that wrote, like every file failure.
    const QString err = capture_->writeLog(line);
    if (!err.isEmpty())
        boxes_->post(err);
}

void ConsoleCore::reportStartupError(const QString &text)
{
    // A damaged settings or capture file is reported, once per file; the
    // console then starts with the defaults for that file.
    if (!text.isEmpty() && !ended_)
        dialogs_->error(text);
}

void ConsoleCore::start()
{
    if (started_)
        return;
    started_ = true;
    // The single-instance rule runs in main() before the core is built, so
    // a second copy opens nothing at all.
    QDir work(workDir());
    if (!work.exists(TableFile::FolderName))
        work.mkdir(TableFile::FolderName);

    // The saved index counts the list without the ports of --port, which
    // come first only to be offered.
    const QStringList todaysPorts = GetCommPorts();
    ports_ = GetCommPorts(firstPorts_);
    const ConsoleSettingsLoad loaded = LoadConsoleSettings(workDir());
    // The words are in place before any box, so the end of the session
    // during the box writes them back unchanged.
    settings_ = loaded.values;
    reportStartupError(loaded.iniError);
    // The port: the device remembered by its path, else the saved index.
    const PortAtStart port =
        ChoosePortAtStart(todaysPorts, loaded.iniFound ? settings_.serial.portIndex : -1,
                          LoadRememberedPort(workDir()), ProbePort, firstPorts_);
    if (!port.path().isEmpty() && !ports_.contains(port.path()))
        ports_ << port.path();
    settings_.serial.portIndex = port.path().isEmpty() ? -1 : int(ports_.indexOf(port.path()));
    if (settings_.serial.portIndex >= 0)
        settings_.words.set(SettingsWords::Port, quint16(settings_.serial.portIndex));
    if (port.rememberNow)
        reportStartupError(SaveRememberedPort(workDir(), port.path()));
    reportStartupError(loaded.strError);
    rx_->setLineLimit(settings_.serial.lineLimit);
    // A window hands its page's values back while it fills the page (the
    // port list first), so what was read is kept apart until the page shows
    // all of it.
    const ConsoleSettings read = settings_;
    emit portsListed(ports_);
    emit settingsLoaded(read, loaded.iniFound);

    const AlarmsLoad rules = LoadAlarmsIni(work.filePath(AlarmsIniName));
    if (!rules.warning.isEmpty() && !ended_)
        dialogs_->warning(rules.warning);
    alarms_->setRules(rules.rules);
    alarmsRead_ = rules;
    emit alarmRulesLoaded(rules.rules);
    const SyslogIniLoad syslogIni = LoadSyslogIni(work.filePath(SyslogIniName));
    if (!syslogIni.warning.isEmpty() && !ended_)
        dialogs_->warning(syslogIni.warning);
    syslog_->apply(syslogIni.settings, rules.rules);
    emit syslogSettingsLoaded(syslogIni.settings);

    portName_ = settings_.portName(ports_);
    baud_ = settings_.baud();
    emit portChosen(portName_, baud_);
    if (ended_)
        return;

    // Without cos.dat the telephone panel stays disabled for the run; an
    // installed console also says where cos.dat belongs.
    directory_->loadAtStartup(workDir(), *dialogs_, folders_.missingCosDatAdvice());
    emit directoryLoaded(directory_->available());

    loadMetaKeyIni();
    if (ended_)
        return;

    reportStartupError(capture_->switchOnForToday());
    captureSwitch_ = capture_->switchOn();
    captureSwitchSet_ = true;
    emit captureSwitchChanged(captureSwitch_);
    if (dataFolderCreated_)
        capture_->writeLog(EncodeCp1251("Data folder " + workDir() + " created"));
    if (!port.missing.isEmpty()) {
        capture_->writeLog(EncodeCp1251(port.note()));
        emit statusNote(port.note());
    }
    if (ended_)
        return;

    // A port that cannot be opened is reported and retried; the console
    // starts anyway.
    linkWatch_->start(portName_, baud_);
    if (!port.missing.isEmpty())
        emit portMissing(port.missing, port.note());
    remote_->start();
    nms_->start();
    emit startupDone();
}

void ConsoleCore::loadMetaKeyIni()
{
    MetaKeyIniLoad mk = LoadMetaKeyIni(QDir(workDir()).filePath(MetaKeyIniName));
    reportStartupError(mk.error);
    if (mk.records.size() > MetaKeys::Rows)
        mk.records.resize(MetaKeys::Rows);
    for (int r = 0; r < mk.records.size(); ++r) {
        const MetaKeyRecord &rec = mk.records[r];
        metaKeys_->setRow(r + 1, MetaKeyEntry{rec.name, rec.command, rec.cr});
    }
    emit metaKeysLoaded(mk.records);
    metaKeys_->refreshCaptions();
}

void ConsoleCore::setCaptureSwitch(bool on)
{
    captureSwitch_ = on;
    rx_->endOfBurst();
    const QString err = capture_->CheckBox3Click(
        on, [this](quint16 v) { settings_.words.set(SettingsWords::Capture, v); });
    if (!err.isEmpty())
        dialogs_->error(err);
    if (!on)
        syslogDroppedAtOff_ = syslog_->status().dropped;
    else
        logHeldSyslogReports();
}

// The month's log is written only while capture is on; the forwarder's
// reports meanwhile go to the status bar's note, and to the log once it is
// open again, so an outage or a drop while capture was off stays on record.
void ConsoleCore::syslogReport(const QString &text)
{
    emit statusNote(text);
    if (capture_->logOpen()) {
        writeLog(text.toUtf8());
        return;
    }
    if (syslogHeld_.size() < SyslogHeldReports)
        syslogHeld_ << clock_->now().toString(QStringLiteral("dd-MM-yy hh:mm:ss ")) + text;
    else
        ++syslogHeldMore_;
}

void ConsoleCore::logHeldSyslogReports()
{
    if (!capture_->logOpen())
        return;
    for (const QString &r : std::exchange(syslogHeld_, {}))
        writeLog(("While capture was off, at " + r).toUtf8());
    if (syslogHeldMore_)
        writeLog(QStringLiteral("While capture was off: %1 more syslog reports not kept")
                     .arg(std::exchange(syslogHeldMore_, 0))
                     .toUtf8());
    const quint64 dropped = syslog_->status().dropped;
    if (dropped > syslogDroppedAtOff_)
        writeLog(QStringLiteral("Syslog: while capture was off: %1 lines dropped (the queue in "
                                "memory was full)")
                     .arg(dropped - syslogDroppedAtOff_)
                     .toUtf8());
    syslogDroppedAtOff_ = dropped;
}

void ConsoleCore::askLineLimit(bool ntPlatform)
{
    rx_->CaptureContextPopup(*dialogs_, ntPlatform, [this](quint16 v) {
        settings_.words.set(SettingsWords::LineLimit, v);
    });
}

void ConsoleCore::reopenPort(const QString &port, qint32 baud)
{
    portName_ = port;
    baud_ = baud;
    link_->close();
    linkWatch_->start(port, baud);
}

void ConsoleCore::closePort()
{
    linkWatch_->stop();
    portName_.clear();
}

void ConsoleCore::restartNms()
{
    // The same host keeps its backlog; only another host's start drops it.
    const NmsLink::Restart r = nms_->restart();
    if (r.dropped <= 0)
        return;
    QString line =
        QStringLiteral("Save restarted the NMS link: %1 bytes held for the NMS host were dropped")
            .arg(r.dropped);
    if (r.sent > 0)
        line +=
            QStringLiteral(" (%1 of them had been sent to the old host and may have reached it)")
                .arg(r.sent);
    writeLog(line.toLatin1());
    emit statusNote(line);
}

QString ConsoleCore::portOfferQuestion(const QString &port, const QString &shown) const
{
    const LinkWatch::State state = linkWatch_->state();
    if (shown == port && state == LinkWatch::State::Up)
        return {};
    return InstanceChannel::offerQuestion(port, state == LinkWatch::State::Closed ? QString()
                                                                                  : portName_);
}

void ConsoleCore::portSaved(const QString &port)
{
    if (const QString error = SaveRememberedPort(workDir(), port); !error.isEmpty())
        dialogs_->error(error);
}

QList<QByteArray> ConsoleCore::loadTrunkGroupNames(QString *error) const
{
    TrunkGroupNames names;
    const QString path = TrunkGroupNames::PathIn(workDir());
    if (!names.load(path) && QFileInfo::exists(path) && error)
        *error = QStringLiteral("Cannot read ") + path;
    QList<QByteArray> lines;
    for (int g = 0; names.hasLine(g); ++g)
        lines << names.name(g);
    return lines;
}

QString ConsoleCore::saveTrunkGroupNames(const QList<QByteArray> &list)
{
    TrunkGroupNames names;
    names.setNames(list);
    const QString error = names.save(TrunkGroupNames::PathIn(workDir()));
    if (error.isEmpty())
        emit trunkGroupNamesSaved(names);
    return error;
}

void ConsoleCore::endOfSession(bool byOperator)
{
    if (ended_)
        return;
    ended_ = true;
    engine_->timer1().stop();
    linkWatch_->stop();
    // What the exchange sent last still reaches the user and the NMS link,
    // then both close.
    toRemote_->flush();
    remote_->closeAll();
    nms_->close();
    rx_->endOfBurst();
    // Its checkpoint stored and its counts in the month's log.
    syslog_->stop();
    if (captureSwitch_)
        capture_->switchOff();
    // Ended during a start-up box, before the switch was set: word 5 keeps
    // the value read from the file.
    if (captureSwitchSet_)
        settings_.words.set(SettingsWords::Capture, captureSwitch_ ? 1 : 0);
    writeSetingsIni(byOperator);
}

void ConsoleCore::saveSettingsForSession()
{
    if (ended_)
        return;
    rx_->endOfBurst();
    settings_.words.set(SettingsWords::Capture, captureSwitch_ ? 1 : 0);
    writeSetingsIni(false);
}

void ConsoleCore::writeSetingsIni(bool byOperator)
{
    // The operator who closes the window sees a failure in a box; at the end
    // of a session no window may be left to show one.
    const QString err = SaveSetingsIniOf(workDir(), settings_.words);
    if (err.isEmpty())
        return;
    if (byOperator)
        dialogs_->error(err);
    else
        std::fprintf(stderr, "vexapbx: %s\n", qPrintable(err));
}
