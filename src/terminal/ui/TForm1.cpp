#include "terminal/ui/TForm1.h"

#include "alarms/core/AlarmWatch.h"
#include "alarms/ui/AlarmListWindow.h"
#include "common/core/Cp1251.h"
#include "common/ui/QtDialogs.h"
#include "console/core/ConsoleCore.h"
#include "operations/core/ExtensionDirectory.h"
#include "operations/core/OperationEngine.h"
#include "operations/ui/PanelTel.h"
#include "operations/ui/PanelTrk.h"
#include "remote/core/NmsLink.h"
#include "remote/core/PasswordInput.h"
#include "remote/core/RemoteServer.h"
#include "settings/core/SettingsPageRules.h"
#include "settings/ui/SettingsPage.h"
#include "tables/core/TrunkGroupNames.h"
#include "tables/ui/TablesPage.h"
#include "telnet/ui/TForm4.h"
#include "terminal/core/CaptureFiles.h"
#include "terminal/core/HoldBound.h"
#include "terminal/core/KeyInput.h"
#include "terminal/core/KeyMap.h"
#include "terminal/core/LinkWatch.h"
#include "terminal/core/MetaKeys.h"
#include "terminal/core/ReceivePath.h"
#include "terminal/core/TerminalScreen.h"
#include "terminal/ui/LauncherIcons.h"
#include "terminal/ui/MetaKeyRow.h"
#include "terminal/ui/TerminalFind.h"
#include "terminal/ui/TerminalMenu.h"
#include "terminal/ui/TerminalView.h"
#include "viewers/core/PrintCommand.h"
#include "viewers/core/TextSearch.h"
#include "viewers/ui/PainterCanvas.h"
#include "viewers/ui/TForm2.h"
#include "viewers/ui/TForm3.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QShortcut>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace
{

// The layout was designed for a window whose frame (title bar and borders)
// adds this many pixels to the client height.
constexpr int FrameHeight = 31;
constexpr int StatusBarHeight = 20;

ConsoleFolders FoldersOf(const TForm1::Options &o)
{
    if (o.folders)
        return *o.folders;
    if (o.workDir.isEmpty() && o.programDir.isEmpty())
        return ConsoleFolders::ForThisProgram();
    return ConsoleFolders::OwnFolder(o.workDir, o.programDir);
}

} // namespace

TForm1::TForm1(const Options &options) : QWidget(nullptr), deferStart_(options.deferStart)
{
    if (!options.dialogs)
        ownDialogs_ = std::make_unique<QtDialogs>(this);
    core_ = std::make_unique<ConsoleCore>(ConsoleCore::Parts{
        FoldersOf(options), options.dataFolderCreated, options.clock,
        options.dialogs ? options.dialogs : ownDialogs_.get(), options.waiter, options.link});
    setWindowTitle(QStringLiteral("Tool for access to VEXA PBX"));
    setWindowIcon(LauncherIcons::icon(LauncherIcons::Tray));
    PageCon = new QTabWidget(this);
    TabSheet1 = new QWidget;
    TabSheet2 = new QWidget;
    TabSheet3 = new QWidget;
    TabSheet4 = new QWidget;
    PageCon->addTab(TabSheet1, LauncherIcons::icon(LauncherIcons::PageTty), "TTY");
    PageCon->addTab(TabSheet2, LauncherIcons::icon(LauncherIcons::PageTel), "Telephone / Trunk");
    PageCon->addTab(TabSheet3, LauncherIcons::icon(LauncherIcons::PageTables), "Tables");
    PageCon->addTab(TabSheet4, LauncherIcons::icon(LauncherIcons::PageSettings), "Settings");
    connect(PageCon, &QTabWidget::currentChanged, this, [this](int index) {
        if (leavingPage_ == 3)
            SettingsPageWidget->PageLeft();
        leavingPage_ = index;
        PageConChange(index);
    });
    Form2 = new TForm2(this);
    Form3 = new TForm3(this);
    Form4 = new TForm4(this);

    buildTerminalPage();
    buildPages();
    buildLaunchers();
    StatusBar1 = new ConsoleStatusBar(this);
    connect(&core_->captureFiles(), &CaptureFiles::statusChanged, this,
            [this](const QString &t) { StatusBar1->setPanel(3, t); });
    connect(&core_->linkWatch(), &LinkWatch::stateChanged, this,
            [this] { StatusBar1->showLink(core_->linkWatch()); });
    connect(&core_->linkWatch(), &LinkWatch::note, StatusBar1, &ConsoleStatusBar::showNote);
    connect(&core_->holdBound(), &HoldBound::ended, this, [this](const QString &why) {
        refreshStatus();
        StatusBar1->showNote(why);
    });
    connect(core_.get(), &ConsoleCore::statusNote, StatusBar1, &ConsoleStatusBar::showNote);
    connectStartup();
    connectSettingsPage();
    connectViewers();
    connectRemote();
    connectAlarms(options.alarmNotifier);
    if (!deferStart_)
        Start();
}

TForm1::~TForm1()
{
    delete Form2;
    delete Form3;
    delete Form4;
    delete FormAlarms;
}

void TForm1::Start()
{
    if (started_)
        return;
    started_ = true;
    // The whole screen less 30 pixels; the border cannot be dragged.
    if (QScreen *s = QGuiApplication::primaryScreen()) {
        const QRect g = s->geometry();
        move(0, 0);
        setFixedSize(g.width(), qMax(400, g.height() - 30 - FrameHeight));
    }
    FormResize();
    // The screen starts with one empty line, not held.
    StatusBar1->setPanel(6, "Normal");
    core_->start();
}

bool TForm1::captureSwitchOn() const
{
    return CheckBox3->isChecked();
}

void TForm1::SendToPort(const QByteArray &bytes)
{
    core_->SendToPort(bytes);
}

QString TForm1::panelText(int index) const
{
    return StatusBar1->panelText(index);
}

void TForm1::refreshStatus()
{
    StatusBar1->setPanel(0, core_->receivePath().linesText());
}

void TForm1::buildTerminalPage()
{
    // The screen and the meta-key row under it.
    ReceivePath &rx = core_->receivePath();
    Memo1 = new TerminalView(TabSheet1);
    Memo1->setScreen(&core_->screen());
    GroupBox1 = new MetaKeyRow(core_->metaKeys(), TabSheet1);
    PopupMenu1 = new TerminalMenu(
        TerminalMenu::Hooks{[this](const QByteArray &b) { SendToPort(b); },
                            [this] { return Memo1->selectedText(); },
                            [this] { Memo1->selectAll(); }, [&rx] { return rx.captureView(); },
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
        KeyInput &keys = core_->keyInput();
        if (keys.Memo1KeyDown(e->key(), e->modifiers()))
            return;
        const QByteArray chars = KeyCharacters(e->key(), e->modifiers(), e->text());
        if (!chars.isEmpty())
            keys.typed(chars);
    });
    connect(Memo1, &TerminalView::verticalScroll, &rx, &ReceivePath::Memo1VericalScroll);
    connect(&rx, &ReceivePath::holdChanged, this, [this, &rx](bool held) {
        Memo1->setHeld(held);
        StatusBar1->setPanel(6, rx.viewText());
        ImageCapture->setToolTip(rx.captureHint());
        refreshStatus();
    });
    connect(core_.get(), &ConsoleCore::terminalFocusRequested, Memo1,
            [this] { Memo1->setFocus(); });

    // Panel 0 follows the screen once per burst, whichever page is shown.
    auto *linesTimer = new QTimer(this);
    linesTimer->setSingleShot(true);
    linesTimer->setInterval(50);
    connect(linesTimer, &QTimer::timeout, this, &TForm1::refreshStatus);
    connect(&core_->screen(), &TerminalScreen::changed, linesTimer, [linesTimer] {
        if (!linesTimer->isActive())
            linesTimer->start();
    });
}

void TForm1::buildPages()
{
    Dialogs &dialogs = core_->dialogs();
    // Telephone / Trunk: the two panels side by side.
    PanelTelWidget = new PanelTel(core_->engine(), core_->directory(), dialogs, TabSheet2);
    PanelTelWidget->setProgramFolder(core_->workDir());
    PanelTrkWidget = new PanelTrk(core_->engine(), dialogs, TabSheet2);
    PanelTrkWidget->setWorkFolder(core_->workDir());
    auto *row = new QHBoxLayout(TabSheet2);
    row->setContentsMargins(6, 6, 6, 6);
    row->setSpacing(12);
    row->addWidget(PanelTelWidget, 0, Qt::AlignTop);
    row->addWidget(PanelTrkWidget, 1, Qt::AlignTop);
    const auto toTerminal = [this] {
        PageCon->setCurrentIndex(0);
        Memo1->setFocus();
    };
    connect(PanelTelWidget, &PanelTel::terminalPageRequested, this, toTerminal);
    connect(PanelTrkWidget, &PanelTrk::terminalPageRequested, this, toTerminal);
    connect(core_.get(), &ConsoleCore::spreadsheetModeRequested, PanelTelWidget,
            &PanelTel::ArmSpreadsheetMode);
    // Panel 7 shows the engine's state, panel 9 how far the job has come.
    connect(&core_->engine(), &OperationEngine::panel7Changed, this,
            [this](const QByteArray &t) { StatusBar1->setPanel(7, DecodeCp1251(t)); });
    connect(&core_->engine(), &OperationEngine::progressChanged, this,
            [this](const QString &t) { StatusBar1->setPanel(9, t); });

    // Tables: reading is a job of the engine; the page shows the list, the
    // state caption and the four views.
    TablesPageWidget = new TablesPage(core_->tableReader(), dialogs, TabSheet3);
    auto *tables = new QVBoxLayout(TabSheet3);
    tables->setContentsMargins(4, 4, 4, 4);
    tables->addWidget(TablesPageWidget);
    connect(core_.get(), &ConsoleCore::trunkGroupNamesSaved, TablesPageWidget,
            &TablesPage::trunkGroupNamesSaved);

    SettingsPageWidget = new SettingsPage(TabSheet4);
    auto *settings = new QHBoxLayout(TabSheet4);
    settings->setContentsMargins(0, 0, 0, 0);
    settings->addWidget(SettingsPageWidget);
}

void TForm1::buildLaunchers()
{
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
    ImageAlarms = image(LauncherIcons::Help, "Alarms"); // its own picture: connectAlarms
    connect(ImageTelnet, &LauncherImage::clicked, Form4, &SecondaryWindow::launch);
    connect(ImageTelnetConn, &LauncherImage::clicked, Form4, &SecondaryWindow::launch);
    connect(ImageDoc, &LauncherImage::clicked, Form3, &SecondaryWindow::launch);
    connect(ImageArch, &LauncherImage::clicked, Form2, &SecondaryWindow::launch);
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
    connect(core_.get(), &ConsoleCore::captureSwitchVisibilityToggled, CheckBox3,
            [this] { CheckBox3->setVisible(!CheckBox3->isVisible()); });

    TrayIcon1 = new QSystemTrayIcon(LauncherIcons::icon(LauncherIcons::Tray), this);
    TrayIcon1->setToolTip("VEXA PBX");
    connect(TrayIcon1, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason r) {
                if (r == QSystemTrayIcon::DoubleClick)
                    TrayIcon1DblClick();
            });
    if (QSystemTrayIcon::isSystemTrayAvailable())
        TrayIcon1->show();
}

void TForm1::showLineSettings()
{
    const ConsoleSettings &s = core_->settings();
    StatusBar1->setPanel(2, "Speed " + QString::number(s.baud()));
    StatusBar1->setPanel(4, s.serial.sendCr ? "CR" : "No CR");
    StatusBar1->setPanel(5, s.serial.sendLf ? "LF" : "No LF");
}

QString TForm1::statusNote() const
{
    return StatusBar1->note();
}

void TForm1::connectStartup()
{
    // Each step of the core's start-up shows what it read.
    ConsoleCore *core = core_.get();
    connect(core, &ConsoleCore::portsListed, SettingsPageWidget->ComboBox2,
            [this](const QStringList &ports) { SettingsPageWidget->ComboBox2->addItems(ports); });
    // The page hands its values back (edited), so the core reads what the
    // page shows.
    connect(core, &ConsoleCore::settingsLoaded, SettingsPageWidget, &SettingsPage::setValues);
    connect(core, &ConsoleCore::portChosen, this, [this](const QString &port) {
        // Device paths are long; the panel shows the device's name, the hint the path.
        StatusBar1->setPanel(1, QFileInfo(port).fileName());
        StatusBar1->setPanelHint(1, port);
        showLineSettings();
    });
    connect(core, &ConsoleCore::directoryLoaded, PanelTelWidget, &QWidget::setEnabled);
    connect(core, &ConsoleCore::metaKeysLoaded, this, [this](const QList<MetaKeyRecord> &rows) {
        for (int r = 0; r < rows.size(); ++r)
            SettingsPageWidget->setMetaRow(r + 1, rows[r]);
        GroupBox1->layoutFor(PageCon->width());
    });
    connect(core, &ConsoleCore::captureSwitchChanged, this, [this](bool on) {
        CheckBox3->setChecked(on);
        StatusBar1->setPanel(3, core_->captureFiles().statusText());
    });
    connect(core, &ConsoleCore::startupDone, this, [this] {
        PageCon->setCurrentIndex(0);
        refreshStatus();
    });
}

void TForm1::connectSettingsPage()
{
    ConsoleCore *core = core_.get();
    PanelTrkWidget->attachGrid(SettingsPageWidget->StringGrid2);
    SettingsPage::Hooks h;
    h.dialogs = &core->dialogs();
    h.workDir = core->workDir();
    h.words = &core->words();
    // The port is reopened through the line watch, so a failure is reported
    // and retried like one at start-up.
    h.reopenPort = [core](const QString &port, qint32 baud) { core->reopenPort(port, baud); };
    h.closePort = [core] { core->closePort(); };
    h.lineSettingsSaved = [this](const QString &, const QString &, bool, bool) {
        StatusBar1->setPanel(1, core_->linkWatch().panelText());
        StatusBar1->setPanelHint(1, core_->linkWatch().panelHint());
        showLineSettings();
    };
    h.captureOn = [this] { return CheckBox3->isChecked(); };
    h.refreshMetaCaptions = [core] { core->metaKeys().refreshCaptions(); };
    h.fillTrunkGrid = [this] { PanelTrkWidget->ButtonTrkSetClick(); };
    h.saveTrunkGrid = [this] { return PanelTrkWidget->ButtonTrkSetOkClick(); };
    h.checkTrunkGrid = [this] { return PanelTrkWidget->TrunkGridRefusal(); };
    static_assert(RemotePasswordMaxBytes == PasswordInput::MaxBytes,
                  "Save refuses the remote passwords the listener could never match");
    // Save restarts the listener and the NMS link, which read the core's
    // values (and report their own failures), and keeps Class.dat.
    h.services.restartListener = [core] {
        core->remoteServer().restart();
        return QString();
    };
    h.services.restartNms = [core] {
        core->nmsLink().restart();
        return QString();
    };
    h.services.loadTrunkGroupNames = [core](QString *error) {
        return core->loadTrunkGroupNames(error);
    };
    h.services.saveTrunkGroupNames = [core](const QList<QByteArray> &names) {
        return core->saveTrunkGroupNames(names);
    };
    SettingsPageWidget->setHooks(std::move(h));
    // What the core reads follows the page as the operator edits it.
    connect(SettingsPageWidget, &SettingsPage::edited, core,
            [this] { core_->setSettings(SettingsPageWidget->values()); });
    // The grid is the meta keys' only store: what a key sends is what its
    // row holds, saved or not.
    connect(SettingsPageWidget, &SettingsPage::metaRowChanged, this, [this](int r) {
        const MetaKeyRecord rec = SettingsPageWidget->metaRow(r);
        core_->metaKeys().setRow(r, MetaKeyEntry{rec.name, rec.command, rec.cr});
    });
}

// The archive and documentation windows get the folders and the dialogs;
// the terminal menu's "Copy to Printer", "Save as PDF" and "Find" act on
// the terminal screen; the telnet window's indicator lies over its launcher
// while a session is up.
void TForm1::connectViewers()
{
    Dialogs *dialogs = &core_->dialogs();
    printers_ = std::make_unique<QtPrinterFactory>();
    Form2->setProgramFolder(core_->programDir());
    Form2->setClock(&core_->clock());
    Form2->setDialogs(dialogs);
    Form2->setPrinters(printers_.get());
    Form3->setFolders(core_->folders());
    Form3->setDialogs(dialogs);
    Form3->setPrinters(printers_.get());
    Form4->setWorkDir(core_->workDir());
    Form4->setDialogs(dialogs);
    connect(Form4, &TForm4::telnetConnChanged, ImageTelnetConn, &QWidget::setVisible);
    TablesPageWidget->setPrinters(printers_.get());
    terminalFind_ = new TerminalFind(Memo1, *dialogs, this);
    connect(PopupMenu1, &TerminalMenu::findRequested, terminalFind_, &TerminalFind::Find1Click);
    connect(PopupMenu1, &TerminalMenu::copyToPrinterRequested, this, [this](const QString &text) {
        PrintLinesCommand(*printers_, core_->dialogs(), SelectionToLines(text),
                          TerminalHeaderText());
    });
    connect(PopupMenu1, &TerminalMenu::saveAsPdfRequested, this, [this](const QString &text) {
        SaveLinesAsPdfCommand(*printers_, core_->dialogs(), SelectionToLines(text),
                              TerminalHeaderText());
    });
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
    // FormActivate: the open secondary windows come up with the main one.
    if (e->type() == QEvent::ActivationChange && isActiveWindow())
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
    core_->receivePath().CaptureClick();
    refreshStatus();
}

void TForm1::CaptureContextPopup()
{
    core_->askLineLimit(NtPlatform);
    Memo1->scrollToEnd();
    refreshStatus();
}

void TForm1::CheckBox3Click(bool checked)
{
    core_->setCaptureSwitch(checked);
    StatusBar1->setPanel(3, core_->captureFiles().statusText());
}

void TForm1::PageConChange(int index)
{
    switch (index) {
    case 0:
        Memo1->setFocus();
        break;
    case 1:
        PanelTelWidget->pageEntered();
        PanelTrkWidget->pageEntered();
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
    QUrl url = QUrl::fromLocalFile(core_->folders().manual);
    url.setFragment("contents");
    if (!QFile::exists(url.toLocalFile()) || !QDesktopServices::openUrl(url))
        core_->dialogs().error("Cannot open the help file " + url.toLocalFile() + ".");
}

void TForm1::TrayIcon1DblClick()
{
    showNormal();
    raise();
    activateWindow();
}

void TForm1::closeEvent(QCloseEvent *e)
{
    if (core_->ended()) {
        e->accept();
        return;
    }
    if (!core_->dialogs().question("Are yor sure?")) {
        e->ignore();
        return;
    }
    core_->endOfSession(true);
    for (SecondaryWindow *w :
         std::initializer_list<SecondaryWindow *>{Form2, Form3, Form4, FormAlarms})
        w->close();
    e->accept();
}

void TForm1::EndOfSession()
{
    core_->endOfSession();
}

void TForm1::SaveSettingsForSession()
{
    core_->saveSettingsForSession();
}

void TForm1::SessionEnd()
{
    EndOfSession();
    QApplication::beep();
}
