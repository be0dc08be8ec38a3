#include "terminal/ui/TForm1.h"

#include "alarms/core/AlarmWatch.h"
#include "alarms/ui/AlarmListWindow.h"
#include "common/core/Cp1251.h"
#include "common/ui/QtDialogs.h"
#include "operations/core/ExtensionDirectory.h"
#include "operations/core/OperationEngine.h"
#include "operations/ui/PanelTel.h"
#include "operations/ui/PanelTrk.h"
#include "remote/core/NmsLink.h"
#include "remote/core/OutputBatcher.h"
#include "remote/core/PasswordInput.h"
#include "remote/core/RemoteServer.h"
#include "settings/core/SettingsPageRules.h"
#include "settings/ui/SettingsPage.h"
#include "syslog/core/SyslogService.h"
#include "tables/core/TableFile.h"
#include "tables/core/TableReader.h"
#include "tables/core/TrunkGroupNames.h"
#include "tables/ui/TablesPage.h"
#include "telnet/ui/TForm4.h"
#include "terminal/core/CaptureFiles.h"
#include "terminal/core/CommPorts.h"
#include "terminal/core/HoldBound.h"
#include "terminal/core/IdleLogin.h"
#include "terminal/core/InstanceChannel.h"
#include "terminal/core/KeyInput.h"
#include "terminal/core/KeyMap.h"
#include "terminal/core/LinkWatch.h"
#include "terminal/core/MetaKeys.h"
#include "terminal/core/QtSerialLink.h"
#include "terminal/core/QueuedBoxes.h"
#include "terminal/core/ReceivePath.h"
#include "terminal/core/TerminalScreen.h"
#include "terminal/ui/LauncherIcons.h"
#include "terminal/ui/MetaKeyRow.h"
#include "terminal/ui/PageKeys.h"
#include "terminal/ui/TerminalMenu.h"
#include "terminal/ui/TerminalView.h"
#include "viewers/ui/TForm2.h"
#include "viewers/ui/TForm3.h"
// Viewers, printing and search.
#include "terminal/ui/TerminalFind.h"
#include "viewers/core/PrintCommand.h"
#include "viewers/core/TextSearch.h"
#include "viewers/ui/PainterCanvas.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScreen>
#include <QShortcut>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <cstdio>

namespace
{

// The layout was designed for a window whose frame (title bar and borders)
// adds this many pixels to the client height.
constexpr int FrameHeight = 31;
constexpr int StatusBarHeight = 20;

struct PanelDesign {
    int width;
    const char *text;
};
constexpr PanelDesign Panels[10] = {
    {80, "Lines"}, {70, "Com Port"}, {90, "Speed"},   {160, "File Open"},    {40, "CR"},
    {40, "LF"},    {50, "Capture"},  {100, "Stoped"}, {100, "Disconnected"}, {50, ""}};

QByteArray encode(const QString &s)
{
    return EncodeCp1251(s);
}
QString decode(const QByteArray &b)
{
    return DecodeCp1251(b);
}

} // namespace

void LauncherImage::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        emit clicked();
    else if (e->button() == Qt::RightButton)
        emit rightClicked(e->globalPosition().toPoint());
    QLabel::mouseReleaseEvent(e);
}

TForm1::TForm1(const Options &options) : QWidget(nullptr), opt_(options)
{
    if (opt_.folders)
        folders_ = *opt_.folders;
    else if (opt_.workDir.isEmpty() && opt_.programDir.isEmpty())
        folders_ = ConsoleFolders::ForThisProgram();
    else
        folders_ = ConsoleFolders::OwnFolder(opt_.workDir, opt_.programDir);
    opt_.workDir = folders_.work;
    opt_.programDir = folders_.trees;
    if (!opt_.clock)
        ownClock_ = std::make_unique<SystemClock>();
    clock_ = opt_.clock ? opt_.clock : ownClock_.get();
    if (!opt_.dialogs)
        ownDialogs_ = std::make_unique<QtDialogs>(this);
    dialogs_ = opt_.dialogs ? opt_.dialogs : ownDialogs_.get();
    if (!opt_.waiter)
        ownWaiter_ = std::make_unique<EventLoopWaiter>();
    waiter_ = opt_.waiter ? opt_.waiter : ownWaiter_.get();
    if (!opt_.link)
        ownLink_ = std::make_unique<QtSerialLink>();
    link_ = opt_.link ? opt_.link : ownLink_.get();

    screen_ = std::make_unique<TerminalScreen>();
    capture_ = std::make_unique<CaptureFiles>(opt_.programDir, *clock_);
    rx_ = std::make_unique<ReceivePath>(*screen_, capture_.get());

    login_ = std::make_unique<IdleLogin>(
        *screen_, *waiter_, *dialogs_,
        IdleLogin::Hooks{[this](const QByteArray &b) { SendToPort(b); },
                         [this] { return ChBautho->isChecked(); },
                         [this] { return encode(Epass->text()); },
                         [this] { rx_->setSelectionPromptSeen(false); }});

    directory_ = std::make_unique<ExtensionDirectory>();
    engine_ = std::make_unique<OperationEngine>(
        *screen_, *login_, *dialogs_,
        OperationEngine::Hooks{[this](const QByteArray &b) { SendToPort(b); },
                               [this](const QByteArray &line) {
                                   // shown after the tick, like every file failure
                                   QString err = capture_->writeLog(line);
                                   if (!err.isEmpty())
                                       boxes_->post(err);
                               },
                               [this] { return capture_->switchOn(); },
                               [this] { return Edit2->text(); }});
    rx_->operationRunning = [this] { return engine_->jobRunning(); };
    // Panel 7 shows the engine's state, panel 9 how far the job has come.
    connect(engine_.get(), &OperationEngine::panel7Changed, this,
            [this](const QByteArray &t) { setPanel(7, decode(t)); });
    connect(engine_.get(), &OperationEngine::progressChanged, this,
            [this](const QString &t) { setPanel(9, t); });

    keys_ = std::make_unique<KeyInput>(
        *login_, KeyInput::Hooks{[this](const QByteArray &b) { SendToPort(b); },
                                 [this] { return engine_->jobRunning(); },
                                 [this] { return CheckBox2->isChecked(); },
                                 [this] { return rx_->captureView(); }, [this] { CaptureClick(); },
                                 [this] { return rx_->selectionPromptSeen(); },
                                 [this](bool on) { link_->setBreak(on); },
                                 // the break waits without letting messages through
                                 [](int ms) { QThread::msleep(ulong(ms)); },
                                 [this] { CheckBox3->setVisible(!CheckBox3->isVisible()); },
                                 [this] { PanelTelWidget->ArmSpreadsheetMode(); }});
    metaKeys_ = std::make_unique<MetaKeys>(
        *login_,
        MetaKeys::Hooks{[this](const QByteArray &b) { SendToPort(b); },
                        [this] { return engine_->jobRunning(); }, [this] { Memo1->setFocus(); }});

    connect(link_, &SerialLink::chunkReceived, rx_.get(),
            &ReceivePath::SerialPortNG1RxClusterEvent);
    connect(link_, &SerialLink::burstEnded, rx_.get(), &ReceivePath::endOfBurst);
    rx_->setFlushAtBurstEnd(true);

    buildWindow();
    wireLineWatch();
    wireRemote();
    wireTelnet();
    wireViewers();
    wireSettingsServices();
    wireAlarms();
    wireSyslog();
    if (!opt_.deferStart)
        Start();
}

void TForm1::Start()
{
    if (started_)
        return;
    started_ = true;
    FormCreate();
}

TForm1::~TForm1()
{
    // The forwarder's thread reads the clock and reports to the log: it ends
    // first.
    syslog_.reset();
    // The core objects refer to each other; end the job and the link first.
    engine_->timer1().stop();
    if (link_)
        disconnect(link_, nullptr, rx_.get(), nullptr);
    holdBound_.reset();
    linkWatch_.reset();
    delete Form2;
    delete Form3;
    delete Form4;
    delete FormAlarms;
}

QString TForm1::panelText(int index) const
{
    return index >= 0 && index < panels_.size() ? panels_[index]->text() : QString();
}

bool TForm1::captureSwitchOn() const
{
    return CheckBox3->isChecked();
}

void TForm1::SendToPort(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    if (!linkWatch_->admit())
        return;
    link_->send(bytes);
}

void TForm1::setPanel(int index, const QString &text)
{
    if (panels_[index]->text() != text)
        panels_[index]->setText(text);
}

void TForm1::buildWindow()
{
    setWindowTitle(QStringLiteral("Tool for access to VEXA PBX"));
    setWindowIcon(LauncherIcons::icon(LauncherIcons::Tray));

    PageCon = new QTabWidget(this);
    TabSheet1 = new QWidget;
    TabSheet2 = new QWidget;
    TabSheet3 = new QWidget;
    TabSheet4 = new QWidget;
    // Alt with a page's underlined letter shows it (Alt+B, Alt+F and Alt+O
    // are the terminal's own); Ctrl+Tab and Ctrl+PgDn step through them.
    PageCon->addTab(TabSheet1, LauncherIcons::icon(LauncherIcons::PageTty), "&TTY");
    PageCon->addTab(TabSheet2, LauncherIcons::icon(LauncherIcons::PageTel), "Tele&phone / Trunk");
    PageCon->addTab(TabSheet3, LauncherIcons::icon(LauncherIcons::PageTables), "T&ables");
    PageCon->addTab(TabSheet4, LauncherIcons::icon(LauncherIcons::PageSettings), "&Settings");
    new PageKeys(PageCon, this);

    // Terminal page: the screen and the meta-key row under it.
    Memo1 = new TerminalView(TabSheet1);
    Memo1->setScreen(screen_.get());
    GroupBox1 = new MetaKeyRow(*metaKeys_, TabSheet1);
    PopupMenu1 = new TerminalMenu(
        TerminalMenu::Hooks{[this](const QByteArray &b) { SendToPort(b); },
                            [this] { return Memo1->selectedText(); },
                            [this] { Memo1->selectAll(); }, [this] { return rx_->captureView(); },
                            [this] { CaptureClick(); }},
        this);
    Memo1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Memo1, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        PopupMenu1->PopupMenu1Popup();
        PopupMenu1->popup(Memo1->mapToGlobal(p));
    });
    Memo1->viewport()->installEventFilter(this);
    TabSheet1->installEventFilter(this);
    connect(Memo1, &TerminalView::keyPressed, this, [this](QKeyEvent *e) {
        if (keys_->Memo1KeyDown(e->key(), e->modifiers()))
            return;
        const QByteArray chars = KeyCharacters(e->key(), e->modifiers(), e->text());
        if (!chars.isEmpty())
            keys_->typed(chars);
    });
    connect(Memo1, &TerminalView::verticalScroll, rx_.get(), &ReceivePath::Memo1VericalScroll);
    connect(rx_.get(), &ReceivePath::holdChanged, this, [this](bool held) {
        Memo1->setHeld(held);
        setPanel(6, rx_->viewText());
        ImageCapture->setToolTip(rx_->captureHint());
        refreshStatus();
    });
    // Never a box inside the receive handler: it would leave the port unread.
    connect(rx_.get(), &ReceivePath::ioError, this,
            [this](const QString &err) { boxes_->post(err); });
    connect(capture_.get(), &CaptureFiles::statusChanged, this,
            [this](const QString &t) { setPanel(3, t); });

    // Panel 0 follows the screen once per burst, whichever page is shown.
    auto *linesTimer = new QTimer(this);
    linesTimer->setSingleShot(true);
    linesTimer->setInterval(50);
    connect(linesTimer, &QTimer::timeout, this, &TForm1::refreshStatus);
    connect(screen_.get(), &TerminalScreen::changed, linesTimer, [linesTimer] {
        if (!linesTimer->isActive())
            linesTimer->start();
    });

    // Telephone / Trunk page.
    PanelTelWidget = new PanelTel(*engine_, *directory_, *dialogs_, TabSheet2);
    PanelTelWidget->setProgramFolder(opt_.workDir);
    PanelTelWidget->move(6, 6);
    connect(PanelTelWidget, &PanelTel::terminalPageRequested, this, [this] {
        PageCon->setCurrentIndex(0);
        Memo1->setFocus();
    });

    buildSettingsControls();
    placeTablesPage();
    placeTrunkPanel();
    wireSettingsPage();

    // Launcher images under the pages.
    auto image = [this](LauncherIcons::Kind k, const QString &hint) {
        auto *l = new LauncherImage(this);
        l->setPixmap(LauncherIcons::pixmap(k));
        l->setFixedSize(32, 32);
        l->setToolTip(hint);
        l->setCursor(Qt::PointingHandCursor);
        return l;
    };
    ImageTelnet = image(LauncherIcons::Telnet, "Telnet Client");
    ImageTelnetConn = image(LauncherIcons::TelnetConnected, "Telnet Client");
    ImageTelnetConn->hide();
    ImageDoc = image(LauncherIcons::Doc, "Documentation");
    ImageArch = image(LauncherIcons::Arch, "Archive");
    ImageCapture = image(LauncherIcons::Capture, "View Capture");
    ImageHelp = image(LauncherIcons::Help, "Help");
    ImageAlarms = image(LauncherIcons::Help, "Alarms"); // its own picture: wireAlarms
    connect(ImageTelnet, &LauncherImage::clicked, this, &TForm1::ImageTelnetClick);
    connect(ImageTelnetConn, &LauncherImage::clicked, this, &TForm1::ImageTelnetClick);
    connect(ImageDoc, &LauncherImage::clicked, this, &TForm1::ImageDocClick);
    connect(ImageArch, &LauncherImage::clicked, this, &TForm1::ButtonArchClick);
    connect(ImageHelp, &LauncherImage::clicked, this, &TForm1::ButtonHelpClick);
    // F1 opens the manual from any window of the console.
    auto *f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
    f1->setContext(Qt::ApplicationShortcut);
    connect(f1, &QShortcut::activated, this, &TForm1::ButtonHelpClick);
    connect(ImageCapture, &LauncherImage::clicked, this, &TForm1::CaptureClick);
    connect(ImageCapture, &LauncherImage::rightClicked, this, [this] { CaptureContextPopup(); });

    CheckBox3 = new QCheckBox("Capture File", this);
    CheckBox3->setChecked(false); // switched on by start-up, which opens the files
    CheckBox3->hide();
    connect(CheckBox3, &QCheckBox::clicked, this, &TForm1::CheckBox3Click);

    // Status bar: ten fixed panels.
    StatusBar1 = new QWidget(this);
    auto *sl = new QHBoxLayout(StatusBar1);
    sl->setContentsMargins(0, 0, 0, 0);
    sl->setSpacing(2);
    for (int i = 0; i < 10; ++i) {
        auto *p = new QLabel(QString::fromLatin1(Panels[i].text), StatusBar1);
        p->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        p->setFixedWidth(Panels[i].width);
        if (i >= 1 && i <= 8)
            p->setAlignment(Qt::AlignCenter);
        sl->addWidget(p);
        panels_ << p;
    }
    sl->addStretch(1);

    TrayIcon1 = new QSystemTrayIcon(LauncherIcons::icon(LauncherIcons::Tray), this);
    TrayIcon1->setToolTip("VEXA PBX");
    connect(TrayIcon1, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason r) {
                if (r == QSystemTrayIcon::DoubleClick)
                    TrayIcon1DblClick();
            });
    if (QSystemTrayIcon::isSystemTrayAvailable())
        TrayIcon1->show();

    connect(PageCon, &QTabWidget::currentChanged, this, [this](int index) {
        PageConChanging(leavingPage_);
        leavingPage_ = index;
        PageConChange(index);
    });

    Form2 = new TForm2(this);
    Form3 = new TForm3(this);
    Form4 = new TForm4(this);
}

void TForm1::placeTablesPage()
{
    // The tables page: reading is a mode-4 job of the engine; the page shows
    // the list, the state caption and the four views.
    tableReader_ = std::make_unique<TableReader>(
        *engine_, *dialogs_, opt_.workDir,
        TableReader::Hooks{[this](const QByteArray &b) { SendToPort(b); },
                           [this] { return Edit2->text(); }});
    TablesPageWidget = new TablesPage(*tableReader_, *dialogs_, TabSheet3);
    auto *l = new QVBoxLayout(TabSheet3);
    l->setContentsMargins(4, 4, 4, 4);
    l->addWidget(TablesPageWidget);
}

void TForm1::buildSettingsControls()
{
    // The settings page owns its controls; the window keeps their names.
    SettingsPageWidget = new SettingsPage(TabSheet4);
    auto *tab = new QHBoxLayout(TabSheet4);
    tab->setContentsMargins(0, 0, 0, 0);
    tab->addWidget(SettingsPageWidget);
    SettingsPage *p = SettingsPageWidget;
    PanelSetMeta = p->PanelSetMeta;
    PsetRA = p->PsetRA;
    StringGrid1 = p->StringGrid1;
    CheckBox1 = p->CheckBox1;
    CheckBox2 = p->CheckBox2;
    ChBautho = p->ChBautho;
    CBoxEnDi = p->CBoxEnDi;
    CBoxTrap = p->CBoxTrap;
    ComboBox1 = p->ComboBox1;
    ComboBox2 = p->ComboBox2;
    Edit2 = p->Edit2;
    Epass = p->Epass;
    EsetPass = p->EsetPass;
    EpassRA = p->EpassRA;
    EpassRAviewer = p->EpassRAviewer;
    EipAddRA = p->EipAddRA;
    EportRA = p->EportRA;
    EipTrap = p->EipTrap;
    EportTrap = p->EportTrap;
}

void TForm1::placeTrunkPanel()
{
    // The trunk panel stands beside the telephone panel.
    PanelTrkWidget = new PanelTrk(*engine_, *dialogs_, TabSheet2);
    PanelTrkWidget->setWorkFolder(opt_.workDir);
    auto *row = new QHBoxLayout(TabSheet2);
    row->setContentsMargins(6, 6, 6, 6);
    row->setSpacing(12);
    row->addWidget(PanelTelWidget, 0, Qt::AlignTop);
    row->addWidget(PanelTrkWidget, 1, Qt::AlignTop);
    connect(PanelTrkWidget, &PanelTrk::terminalPageRequested, this, [this] {
        PageCon->setCurrentIndex(0);
        Memo1->setFocus();
    });
}

void TForm1::wireSettingsPage()
{
    PanelTrkWidget->attachGrid(SettingsPageWidget->StringGrid2);
    SettingsPage::Hooks h;
    h.dialogs = dialogs_;
    h.workDir = opt_.workDir;
    h.words = &SettingsWordsValue;
    // The port is reopened through the line watch, so a failure is reported
    // and retried like one at start-up.
    h.reopenPort = [this](const QString &port, qint32 baud) {
        portName_ = port;
        baud_ = baud;
        link_->close();
        linkWatch_->start(port, baud);
    };
    h.closePort = [this] {
        linkWatch_->stop();
        portName_.clear();
    };
    h.lineSettingsSaved = [this](const QString &port, const QString &speed, bool cr, bool lf) {
        if (const QString error = SaveRememberedPort(opt_.workDir, port); !error.isEmpty())
            dialogs_->error(error);
        setPanel(1, linkWatch_->panelText());
        panels_[1]->setToolTip(linkWatch_->panelHint());
        setPanel(2, "Speed " + speed);
        setPanel(4, cr ? "CR" : "No CR");
        setPanel(5, lf ? "LF" : "No LF");
    };
    h.captureOn = [this] { return CheckBox3->isChecked(); };
    h.refreshMetaCaptions = [this] { metaKeys_->refreshCaptions(); };
    h.fillTrunkGrid = [this] { PanelTrkWidget->ButtonTrkSetClick(); };
    h.saveTrunkGrid = [this] { return PanelTrkWidget->ButtonTrkSetOkClick(); };
    h.checkTrunkGrid = [this] { return PanelTrkWidget->TrunkGridRefusal(); };
    static_assert(RemotePasswordMaxBytes == PasswordInput::MaxBytes,
                  "Save refuses the remote passwords the listener could never match");
    // Save restarts the listener and the NMS link and keeps Class.dat through
    // the services (wireSettingsServices).
    SettingsPageWidget->setHooks(std::move(h));
    // The grid is the meta keys' only store: what a key sends is what its
    // row holds, saved or not.
    connect(SettingsPageWidget, &SettingsPage::metaRowChanged, this, [this](int r) {
        const MetaKeyRecord rec = SettingsPageWidget->metaRow(r);
        metaKeys_->setRow(r, MetaKeyEntry{rec.name, rec.command, rec.cr});
    });
}

void TForm1::reportStartupError(const QString &text)
{
    // A damaged settings or capture file is reported, once per file; the
    // console then starts with the defaults for that file.
    if (!text.isEmpty() && !ended_)
        dialogs_->error(text);
}

void TForm1::FormCreate()
{
    // Step 1, the single-instance rule, runs in main() before this window is
    // built, so a second copy opens nothing at all.
    QDir work(opt_.workDir);
    if (!work.exists(TableFile::FolderName))
        work.mkdir(TableFile::FolderName);

    // The saved index counts the list without the ports of --port, which
    // come first only to be offered.
    const QStringList todaysPorts = GetCommPorts();
    ComboBox2->addItems(GetCommPorts(opt_.ports));

    // Step 5: the whole screen less 30 pixels; the border cannot be dragged.
    if (QScreen *s = QGuiApplication::primaryScreen()) {
        const QRect g = s->geometry();
        move(0, 0);
        setFixedSize(g.width(), qMax(400, g.height() - 30 - FrameHeight));
    }
    FormResize();

    // Step 7 and 8: the screen starts with one empty line, not held.
    setPanel(6, "Normal");

    // Step 9: Setings.ini.
    SetingsIniLoad ini = LoadSetingsIni(work.filePath(SetingsIniName), DefaultLineLimit);
    // The words are in place before the box, so the end of the session
    // during the box writes them back unchanged.
    SettingsWordsValue = ini.words;
    reportStartupError(ini.error);
    const SerialSettings &s = ini.settings;
    if (ini.found) {
        // A speed index outside the list falls back to the first speed.
        ComboBox1->setCurrentIndex(
            s.speedIndex >= 0 && s.speedIndex < ComboBox1->count() ? s.speedIndex : 0);
        CheckBox1->setChecked(s.sendCr);
        CheckBox2->setChecked(s.sendLf);
        Edit2->setText(QString::number(s.timeoutSeconds));
        ChBautho->setChecked(s.autoLogin);
    }
    // The port: the device remembered by its path, else the saved index.
    const PortAtStart port =
        ChoosePortAtStart(todaysPorts, ini.found ? s.portIndex : -1,
                          LoadRememberedPort(opt_.workDir), ProbePort, opt_.ports);
    if (!port.path().isEmpty() && ComboBox2->findText(port.path()) < 0)
        ComboBox2->addItem(port.path());
    const int portIndex = port.path().isEmpty() ? -1 : ComboBox2->findText(port.path());
    ComboBox2->setCurrentIndex(portIndex);
    if (portIndex >= 0)
        SettingsWordsValue.set(SettingsWords::Port, quint16(portIndex));
    if (port.rememberNow)
        reportStartupError(SaveRememberedPort(opt_.workDir, port.path()));
    rx_->setLineLimit(s.lineLimit);

    // Step 10: Setings.str.
    RemoteSettings rs = DesignedRemoteSettings();
    SetingsStrLoad str = LoadSetingsStr(work.filePath(SetingsStrName), rs);
    reportStartupError(str.error);
    Epass->setText(decode(rs.Epass));
    CBoxEnDi->setChecked(rs.CBoxEnDi);
    EpassRA->setText(decode(rs.EpassRA));
    EpassRAviewer->setText(decode(rs.EpassRAviewer));
    EsetPass->setText(decode(rs.EsetPass));
    EipAddRA->setText(decode(rs.EipAddRA));
    EportRA->setText(decode(rs.EportRA));
    CBoxTrap->setChecked(rs.CBoxTrap);
    EipTrap->setText(decode(rs.EipTrap));
    EportTrap->setText(decode(rs.EportTrap));
    loadAlarmRules();
    loadSyslogSettings();

    // Steps 11 and 12: the port's parameters and the status panels.
    portName_ = ComboBox2->currentIndex() >= 0 ? ComboBox2->currentText() : QString();
    baud_ = ComboBox1->currentText().toInt();
    // Device paths are long; the panel shows the device's name, the hint the path.
    setPanel(1, QFileInfo(portName_).fileName());
    panels_[1]->setToolTip(portName_);
    setPanel(2, "Speed " + ComboBox1->currentText());
    setPanel(4, CheckBox1->isChecked() ? "CR" : "No CR");
    setPanel(5, CheckBox2->isChecked() ? "LF" : "No LF");

    // Step 13: the meta-key grid's headings are written, read-only, by the
    // settings page itself.

    // The session may have ended during a box above: open nothing more.
    if (ended_)
        return;

    // Step 14: the extension directory; without cos.dat the telephone panel
    // stays disabled for the run.
    // An installed console also says where cos.dat belongs.
    directory_->loadAtStartup(opt_.workDir, *dialogs_, folders_.missingCosDatAdvice());
    PanelTelWidget->setEnabled(directory_->available());

    // Step 15: the meta-key row, then MetaKey.ini into the grid and buttons.
    loadMetaKeyIni();
    GroupBox1->layoutFor(PageCon->width());

    if (ended_)
        return;

    // Steps 16 and 17: today's capture and log files.
    reportStartupError(capture_->switchOnForToday());
    CheckBox3->setChecked(capture_->switchOn());
    setPanel(3, capture_->statusText());
    captureSwitchSet_ = true;
    if (opt_.dataFolderCreated)
        capture_->writeLog(encode("Data folder " + opt_.workDir + " created"));
    if (!port.missing.isEmpty()) {
        capture_->writeLog(encode(port.note()));
        showStatusNote(port.note());
    }

    if (ended_)
        return;

    // Step 18: the port. A port that cannot be opened is reported and
    // retried; the console starts anyway.
    linkWatch_->start(portName_, baud_);
    // Until a port is chosen, panel 1 keeps saying which device is missing.
    if (!port.missing.isEmpty()) {
        setPanel(1, QFileInfo(port.missing).fileName() + " missing");
        panels_[1]->setToolTip(port.note());
    }

    // Steps 19 and 20: the remote-access listener and the NMS link; step
    // 21: no keys are pending at start. No box opens from here to the end of
    // the start-up (they are queued), so no serial data is handed on before
    // both services are configured.
    startRemote();
    PageCon->setCurrentIndex(0);
    refreshStatus();
}

void TForm1::loadMetaKeyIni()
{
    MetaKeyIniLoad mk = LoadMetaKeyIni(QDir(opt_.workDir).filePath(MetaKeyIniName));
    reportStartupError(mk.error);
    for (int r = 0; r < mk.records.size() && r < MetaKeys::Rows; ++r) {
        const MetaKeyRecord &rec = mk.records[r];
        metaKeys_->setRow(r + 1, MetaKeyEntry{rec.name, rec.command, rec.cr});
        SettingsPageWidget->setMetaRow(r + 1, rec);
    }
    metaKeys_->refreshCaptions();
}

void TForm1::refreshStatus()
{
    setPanel(0, rx_->linesText());
}

void TForm1::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    // FormShow: capture on, the terminal has the focus. Only when the window
    // is shown by the program: the window system's show after a restore from
    // the task bar must not undo the operator's choice to stop capturing.
    if (e->spontaneous())
        return;
    if (!CheckBox3->isChecked()) {
        CheckBox3->setChecked(true);
        CheckBox3Click(true);
    }
    Memo1->setFocus();
}

void TForm1::changeEvent(QEvent *e)
{
    QWidget::changeEvent(e);
    if (e->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

void TForm1::FormActivate()
{
    for (SecondaryWindow *w :
         std::initializer_list<SecondaryWindow *>{Form2, Form3, Form4, FormAlarms})
        if (w && w->Tag == 1 && !w->isMinimized())
            w->raise();
}

void TForm1::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    FormResize();
}

void TForm1::FormResize()
{
    if (!PageCon)
        return;
    const int cw = width(), ch = height();
    PageCon->setGeometry(5, 2, cw - 10, ch - 60);
    layoutTerminalPage();
    const int windowHeight = ch + FrameHeight;
    int left = 10;
    for (LauncherImage *img :
         {ImageTelnet, ImageDoc, ImageArch, ImageCapture, ImageHelp, ImageAlarms}) {
        img->move(left, windowHeight - 82);
        left += 42;
    }
    ImageTelnetConn->move(ImageTelnet->pos());
    CheckBox3->move(left + 10, windowHeight - 74);
    CheckBox3->adjustSize();
    StatusBar1->setGeometry(0, ch - StatusBarHeight, cw, StatusBarHeight);
    // The note stands in the launcher row, which has room for it on any
    // screen; in the status bar it pushed the panels into each other.
    if (StatusNote) {
        const int noteLeft = CheckBox3->x() + CheckBox3->width() + 20;
        StatusNote->setGeometry(noteLeft, windowHeight - 74, qMax(0, cw - noteLeft - 10), 20);
    }
}

void TForm1::layoutTerminalPage()
{
    // The page's size is known once the page control has laid it out; until
    // then it is estimated from the page control's own size.
    const QRect page = PageCon->contentsRect();
    const int tabW = TabSheet1->isVisible() ? TabSheet1->width() : page.width() - 4;
    const int tabH = TabSheet1->isVisible() ? TabSheet1->height() : page.height() - 30;
    Memo1->setGeometry(0, 0, qMax(0, tabW - 4), qMax(0, tabH - 40));
    GroupBox1->move(GroupBox1->x(), Memo1->height() + 4);
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == TabSheet1 && event->type() == QEvent::Resize)
        layoutTerminalPage();
    if (Memo1 && watched == Memo1->viewport() && event->type() == QEvent::MouseButtonRelease) {
        auto *me = static_cast<QMouseEvent *>(event);
        if (me->button() == Qt::LeftButton)
            QTimer::singleShot(0, this, [this, pos = me->position().toPoint()] {
                PopupMenu1->Memo1MouseUp(Memo1, pos);
            });
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::CaptureClick()
{
    rx_->CaptureClick();
    refreshStatus();
}

void TForm1::CaptureContextPopup()
{
    rx_->CaptureContextPopup(*dialogs_, NtPlatform, [this](quint16 v) {
        SettingsWordsValue.set(SettingsWords::LineLimit, v);
    });
    Memo1->scrollToEnd();
    refreshStatus();
}

void TForm1::CheckBox3Click(bool checked)
{
    rx_->endOfBurst();
    const QString err = capture_->CheckBox3Click(
        checked, [this](quint16 v) { SettingsWordsValue.set(SettingsWords::Capture, v); });
    if (!err.isEmpty())
        dialogs_->error(err);
    setPanel(3, capture_->statusText());
}

void TForm1::PageConChanging(int leaving)
{
    if (leaving == 3)
        SettingsPageWidget->PageLeft();
}

void TForm1::PageConChange(int index)
{
    switch (index) {
    case 0:
        Memo1->setFocus();
        break;
    case 1:
        PanelTelWidget->pageEntered();
        if (PanelTrkWidget->Label27->text().isEmpty())
            PanelTrkWidget->ButtonTrkClick();
        break;
    case 3:
        SettingsPageWidget->PasswordCheck();
        break;
    default:
        // The tables page arrives with its own work.
        break;
    }
}

void TForm1::ButtonHelpClick()
{
    QUrl url = QUrl::fromLocalFile(folders_.manual);
    url.setFragment("contents");
    const bool exists = QFile::exists(url.toLocalFile());
    if (!exists || !QDesktopServices::openUrl(url))
        dialogs_->error(ManualOpenFailure(url.toLocalFile(), exists));
}

void TForm1::ButtonArchClick()
{
    // Files are opened by their full paths, so no current folder needs to be
    // set back here.
    Form2->show();
    Form2->Tag = 1;
    Form2->raise();
    // A window minimised from maximised is brought back, not reset.
    if (Form2->isMinimized() || !Form2->isMaximized())
        Form2->showMaximized();
    else
        Form2->resetToDate(clock_->today());
}

void TForm1::ImageDocClick()
{
    Form3->show();
    Form3->Tag = 1;
    Form3->raise();
    if (Form3->isMinimized() || !Form3->isMaximized())
        Form3->showMaximized();
    else
        Form3->clearView();
}

void TForm1::ImageTelnetClick()
{
    Form4->show();
    Form4->Tag = 1;
    // A window minimised from maximised still carries the maximised state:
    // it is brought back, its session text kept.
    if (Form4->isMinimized() || !Form4->isMaximized()) {
        Form4->showMaximized();
    } else {
        Form4->ClearSessionText();
        Form4->setWindowTitle("Telnet client diconnected");
    }
    Form4->raise();
}

void TForm1::wireTelnet()
{
    Form4->setWorkDir(opt_.workDir);
    Form4->setDialogs(dialogs_);
    // While a telnet session is up its indicator lies over the launcher.
    connect(Form4, &TForm4::telnetConnChanged, ImageTelnetConn, &QWidget::setVisible);
}

void TForm1::TrayIcon1DblClick()
{
    showNormal();
    raise();
    activateWindow();
}

void TForm1::closeEvent(QCloseEvent *e)
{
    if (ended_) {
        e->accept();
        return;
    }
    if (!dialogs_->question("Are yor sure?")) {
        e->ignore();
        return;
    }
    closingByOperator_ = true;
    EndOfSession();
    for (SecondaryWindow *w :
         std::initializer_list<SecondaryWindow *>{Form2, Form3, Form4, FormAlarms})
        w->close();
    e->accept();
}

void TForm1::EndOfSession()
{
    if (ended_)
        return;
    ended_ = true;
    engine_->timer1().stop();
    linkWatch_->stop();
    closeRemote();
    rx_->endOfBurst();
    // Its checkpoint stored and its counts in the month's log.
    syslog_->stop();
    const bool on = CheckBox3->isChecked();
    if (on)
        capture_->switchOff();
    // Ended during a start-up box, before the switch was set: word 5 keeps
    // the value read from the file.
    if (captureSwitchSet_)
        SettingsWordsValue.set(SettingsWords::Capture, on ? 1 : 0);
    writeSetingsIni();
}

void TForm1::SaveSettingsForSession()
{
    if (ended_)
        return;
    rx_->endOfBurst();
    SettingsWordsValue.set(SettingsWords::Capture, CheckBox3->isChecked() ? 1 : 0);
    writeSetingsIni();
}

void TForm1::writeSetingsIni()
{
    // The operator who closes the window sees a failure in a box; at the end
    // of a session no window may be left to show one.
    const QString err =
        SaveSetingsIni(QDir(opt_.workDir).filePath(SetingsIniName), SettingsWordsValue);
    if (err.isEmpty())
        return;
    if (closingByOperator_)
        dialogs_->error(err);
    else
        std::fprintf(stderr, "vexapbx: %s\n", qPrintable(err));
}

void TForm1::SessionEnd()
{
    EndOfSession();
    QApplication::beep();
}

// ---- The serial line never fails silently ----

void TForm1::wireLineWatch()
{
    boxes_ = std::make_unique<QueuedBoxes>(*dialogs_);
    linkWatch_ = std::make_unique<LinkWatch>(*link_, [this](const QByteArray &line) {
        const QString err = capture_->writeLog(line);
        if (!err.isEmpty())
            boxes_->post(err);
    });
    linkWatch_->setClock(*clock_);
    // The line cut by a loss ends there, on screen and in the capture file.
    connect(link_, &SerialLink::lost, rx_.get(), &ReceivePath::lineBroken);
    holdBound_ = std::make_unique<HoldBound>(*rx_, *clock_);
    // After the receive path has taken the chunk.
    connect(link_, &SerialLink::burstEnded, holdBound_.get(), &HoldBound::check);

    StatusNote = new QLabel(this);
    StatusNote->setObjectName("StatusNote");
    FormResize();
    statusNoteTimer_ = new QTimer(this);
    statusNoteTimer_->setSingleShot(true);
    statusNoteTimer_->setInterval(20000);
    connect(statusNoteTimer_, &QTimer::timeout, StatusNote, &QLabel::clear);

    connect(linkWatch_.get(), &LinkWatch::stateChanged, this, [this] {
        setPanel(1, linkWatch_->panelText());
        panels_[1]->setToolTip(linkWatch_->panelHint());
        const LinkWatch::State s = linkWatch_->state();
        const bool down = s == LinkWatch::State::Down || s == LinkWatch::State::Lost ||
                          s == LinkWatch::State::Stalled;
        panels_[1]->setStyleSheet(down ? QStringLiteral("color: #c00000") : QString());
        // The designed 70 pixels, wider when the name and state need it.
        const int need = panels_[1]->fontMetrics().horizontalAdvance(linkWatch_->panelText()) + 12;
        panels_[1]->setFixedWidth(qMax(Panels[1].width, need));
        if (s == LinkWatch::State::Up && !StatusNote->text().isEmpty())
            showStatusNote(QStringLiteral("The line to the exchange is up"));
    });
    connect(linkWatch_.get(), &LinkWatch::problem, boxes_.get(), &QueuedBoxes::post);
    connect(linkWatch_.get(), &LinkWatch::note, this, &TForm1::showStatusNote);
    connect(holdBound_.get(), &HoldBound::ended, this, [this](const QString &why) {
        refreshStatus();
        showStatusNote(why);
    });
}

void TForm1::showStatusNote(const QString &text)
{
    StatusNote->setText(text);
    statusNoteTimer_->start();
}

void TForm1::offerPorts(const QStringList &ports)
{
    if (ports.isEmpty() || ended_)
        return;
    for (const QString &p : ports)
        if (ComboBox2->findText(p) < 0)
            ComboBox2->addItem(p);
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
    // A later offer while the question stands only adds to the list; the
    // port already open needs no question.
    if (offering_ ||
        (ComboBox2->currentText() == ports.first() && linkWatch_->state() == LinkWatch::State::Up))
        return;
    offering_ = true;
    const bool yes = dialogs_->question(InstanceChannel::offerQuestion(
        ports.first(), linkWatch_->state() == LinkWatch::State::Closed ? QString() : portName_));
    offering_ = false;
    if (!yes || ended_)
        return;
    // The port is a setting: the settings page's password guards it.
    PageCon->setCurrentWidget(TabSheet4);
    if (!SettingsPageWidget->unlocked())
        return;
    const int i = ComboBox2->findText(ports.first());
    ComboBox2->setCurrentIndex(i);
    emit ComboBox2->activated(i);
}

QString TForm1::statusNote() const
{
    return StatusNote ? StatusNote->text() : QString();
}
// Viewers, printing and search: the archive and documentation windows get
// the program folder and the dialogs; the terminal menu's "Copy to Printer",
// "Save as PDF" and "Find" act on the terminal screen.
void TForm1::wireViewers()
{
    printers_ = std::make_unique<QtPrinterFactory>();
    Form2->setProgramFolder(opt_.programDir);
    // The viewers' own boxes stand over the viewer, not the main window;
    // a test's scripted dialogs are given to them too.
    Form2->setDialogs(opt_.dialogs);
    Form2->setPrinters(printers_.get());
    Form3->setFolders(folders_);
    Form3->setDialogs(opt_.dialogs);
    Form3->setPrinters(printers_.get());
    TablesPageWidget->setPrinters(printers_.get());
    terminalFind_ = new TerminalFind(Memo1, *dialogs_, this);
    connect(PopupMenu1, &TerminalMenu::findRequested, terminalFind_, &TerminalFind::Find1Click);
    connect(PopupMenu1, &TerminalMenu::copyToPrinterRequested, this, [this](const QString &text) {
        PrintLinesCommand(*printers_, *dialogs_, SelectionToLines(text), TerminalHeaderText());
    });
    connect(PopupMenu1, &TerminalMenu::saveAsPdfRequested, this, [this](const QString &text) {
        SaveLinesAsPdfCommand(*printers_, *dialogs_, SelectionToLines(text), TerminalHeaderText());
    });
}

// The settings page's Save restarts the listener and the NMS link, which read
// the page's fields themselves (and report their own failures), and keeps the
// trunk-group names in Class.dat.
void TForm1::wireSettingsServices()
{
    SettingsServices s;
    s.restartListener = [this] {
        remote_->restart();
        return QString();
    };
    s.restartNms = [this] {
        nms_->restart();
        return QString();
    };
    s.loadTrunkGroupNames = [this](QString *error) {
        TrunkGroupNames names;
        const QString path = TrunkGroupNames::PathIn(opt_.workDir);
        if (!names.load(path) && QFileInfo::exists(path) && error)
            *error = QStringLiteral("Cannot read ") + path;
        QList<QByteArray> lines;
        for (int g = 0; names.hasLine(g); ++g)
            lines << names.name(g);
        return lines;
    };
    s.saveTrunkGroupNames = [this](const QList<QByteArray> &list) {
        TrunkGroupNames names;
        names.setNames(list);
        const QString error = names.save(TrunkGroupNames::PathIn(opt_.workDir));
        if (error.isEmpty())
            TablesPageWidget->trunkGroupNamesSaved(names);
        return error;
    };
    SettingsPageWidget->setServices(std::move(s));
}
