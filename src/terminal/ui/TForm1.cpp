#include "terminal/ui/TForm1.h"

#include "alarms/core/AlarmWatch.h"
#include "alarms/ui/AlarmListWindow.h"
#include "common/ui/QtDialogs.h"
#include "console/core/ConsoleCore.h"
#include "operations/ui/PanelTel.h"
#include "operations/ui/PanelTrk.h"
#include "remote/core/PasswordInput.h"
#include "remote/core/RemoteServer.h"
#include "settings/core/SettingsPageRules.h"
#include "settings/core/ViewSettings.h"
#include "settings/ui/SettingsPage.h"
#include "tables/ui/TablesPage.h"
#include "telnet/ui/TForm4.h"
#include "terminal/core/LinkWatch.h"
#include "terminal/core/ReceivePath.h"
#include "terminal/ui/LauncherIcons.h"
#include "terminal/ui/MetaKeyRow.h"
#include "terminal/ui/PageKeys.h"
#include "terminal/ui/TerminalPage.h"
#include "terminal/ui/TerminalView.h"
#include "viewers/ui/ArchiveTextView.h"
#include "viewers/ui/PainterCanvas.h"
#include "viewers/ui/TForm2.h"
#include "viewers/ui/TForm3.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFile>
#include <QHBoxLayout>
#include <QScreen>
#include <QShortcut>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <cstdio>
#include <memory>

// The layout was designed for a window whose frame (title bar and borders)
// adds this many pixels to the client height.
static constexpr int FrameHeight = 31;

TForm1::TForm1(const Options &options)
    : QWidget(nullptr), deferStart_(options.deferStart), manualOpener_(options.manualOpener)
{
    if (!options.dialogs)
        ownDialogs_ = std::make_unique<QtDialogs>(this);
    core_ = std::make_unique<ConsoleCore>(ConsoleCore::Parts{
        options.folders ? *options.folders
                        : ConsoleFolders::Choose(options.workDir, options.programDir),
        options.dataFolderCreated, options.clock,
        options.dialogs ? options.dialogs : ownDialogs_.get(), options.waiter, options.link,
        options.ports});
    setWindowTitle(QStringLiteral("Tool for access to VEXA PBX"));
    setWindowIcon(LauncherIcons::icon(LauncherIcons::Tray));
    PageCon = new QTabWidget(this);
    printers_ = std::make_unique<QtPrinterFactory>();
    TabSheet1 = new TerminalPage(*core_, *printers_);
    Memo1 = TabSheet1->Memo1;
    GroupBox1 = TabSheet1->GroupBox1;
    PopupMenu1 = TabSheet1->PopupMenu1;
    connect(TabSheet1, &TerminalPage::holdToggleRequested, this, &TForm1::CaptureClick);
    connect(&core_->receivePath(), &ReceivePath::holdChanged, this,
            [this] { ImageCapture->setToolTip(core_->receivePath().captureHint()); });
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
    connect(PageCon, &QTabWidget::currentChanged, this, [this](int index) {
        if (leavingPage_ == 3)
            SettingsPageWidget->PageLeft();
        leavingPage_ = index;
        PageConChange(index);
    });
    Form2 = new TForm2(this);
    Form3 = new TForm3(this);
    Form4 = new TForm4(this);

    buildPages();
    buildLaunchers();
    StatusBar1 = new ConsoleStatusBar(*core_, this);
    connectStartup();
    connectSettingsPage();
    // The viewers' own boxes stand over the viewer, not the main window; a
    // test's scripted dialogs are given to them too.
    connectViewers(options.dialogs);
    connectRemote();
    connectAlarms(options.alarmNotifier);
    connectSyslog();
    if (!deferStart_)
        Start();
}

TForm1::~TForm1()
{
    qDeleteAll(secondaryWindows());
}

QList<SecondaryWindow *> TForm1::secondaryWindows() const
{
    return {Form2, Form3, Form4, FormAlarms};
}

void TForm1::Start()
{
    if (core_->started())
        return;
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

void TForm1::connectStartup()
{
    // Each step of the core's start-up shows what it read.
    ConsoleCore *core = core_.get();
    connect(core, &ConsoleCore::portsListed, SettingsPageWidget, &SettingsPage::setPorts);
    // The page hands its values back (edited), so the core reads what the
    // page shows.
    connect(core, &ConsoleCore::settingsLoaded, SettingsPageWidget, &SettingsPage::setValues);
    connect(core, &ConsoleCore::directoryLoaded, PanelTelWidget, &QWidget::setEnabled);
    connect(core, &ConsoleCore::metaKeysLoaded, this, [this](const QList<MetaKeyRecord> &rows) {
        for (int r = 0; r < rows.size(); ++r)
            SettingsPageWidget->setMetaRow(r + 1, rows[r]);
        GroupBox1->layoutFor(PageCon->width());
    });
    connect(core, &ConsoleCore::captureSwitchChanged, this,
            [this](bool on) { CheckBox3->setChecked(on); });
    connect(core, &ConsoleCore::startupDone, this, [this] {
        PageCon->setCurrentIndex(0);
        StatusBar1->refreshLines();
    });
}

void TForm1::connectSettingsPage()
{
    ConsoleCore *core = core_.get();
    PanelTrkWidget->attachGrid(SettingsPageWidget->trunkGrid());
    SettingsPage::Hooks h;
    h.dialogs = &core->dialogs();
    h.workDir = core->workDir();
    h.words = &core->words();
    // The port is reopened through the line watch, so a failure is reported
    // and retried like one at start-up.
    h.reopenPort = [core](const QString &port, qint32 baud) { core->reopenPort(port, baud); };
    h.closePort = [core] { core->closePort(); };
    h.lineSettingsSaved = [this](const QString &port, const QString &, bool, bool) {
        core_->portSaved(port);
        StatusBar1->showLineSettings(true);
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
        core->restartNms();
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
void TForm1::connectViewers(Dialogs *viewerDialogs)
{
    Form2->setProgramFolder(core_->programDir());
    Form2->setClock(&core_->clock());
    Form2->setDialogs(viewerDialogs);
    Form2->setPrinters(printers_.get());
    Form3->setFolders(core_->folders());
    Form3->setDialogs(viewerDialogs);
    Form3->setPrinters(printers_.get());
    Form4->setWorkDir(core_->workDir());
    Form4->setDialogs(&core_->dialogs());
    connect(Form4, &TForm4::telnetConnChanged, ImageTelnetConn, &QWidget::setVisible);
    TablesPageWidget->setPrinters(printers_.get());
    // The times gutters as the operator left them, kept as soon as switched.
    const ViewSettings view = LoadViewSettings(core_->workDir());
    Memo1->setTimesShown(view.terminalTimes);
    Form2->MemoArch->setTimesShown(view.archiveTimes);
    // A choice that cannot be kept is told in a box once, as a settings
    // file the operator's close cannot write; later ones on stderr only.
    const auto told = std::make_shared<bool>(false);
    const auto keep = [this, told](const QString &key) {
        return [this, key, told](bool on) {
            const QString err = SaveViewSetting(core_->workDir(), key, on);
            if (err.isEmpty())
                return;
            std::fprintf(stderr, "vexapbx: %s\n", qPrintable(err));
            if (*told)
                return;
            *told = true;
            core_->dialogs().error(err +
                                   QStringLiteral("\nShow Times is not kept for the next start."));
        };
    };
    connect(Memo1, &LinePaintView::timesShownChanged, this, keep(TerminalTimesKey));
    connect(Form2->MemoArch, &LinePaintView::timesShownChanged, this, keep(ArchiveTimesKey));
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
        for (SecondaryWindow *w : secondaryWindows())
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
    TabSheet1->layoutIn(PageCon->contentsRect());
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
    StatusBar1->setGeometry(0, ch - ConsoleStatusBar::Height, cw, ConsoleStatusBar::Height);
    const int noteLeft = CheckBox3->x() + CheckBox3->width() + 20;
    StatusBar1->placeNote(QRect(noteLeft, windowHeight - 74, qMax(0, cw - noteLeft - 10), 20));
}

void TForm1::CaptureClick()
{
    core_->receivePath().CaptureClick();
    StatusBar1->refreshLines();
}

void TForm1::CaptureContextPopup()
{
    core_->askLineLimit(NtPlatform);
    Memo1->scrollToEnd();
    StatusBar1->refreshLines();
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
    const bool exists = QFile::exists(url.toLocalFile());
    if (!exists) {
        core_->dialogs().error(ManualOpenFailure(url.toLocalFile(), false));
        return;
    }
    // The opener's failure (no browser) is seen by its exit status only.
    const QString path = url.toLocalFile();
    if (!manualOpener_.isEmpty())
        RunManualOpener(manualOpener_, url, this,
                        [this, path] { core_->dialogs().error(ManualOpenFailure(path, true)); });
    else if (!QDesktopServices::openUrl(url))
        core_->dialogs().error(ManualOpenFailure(path, true));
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
    for (SecondaryWindow *w : secondaryWindows())
        w->close();
    e->accept();
}

void TForm1::SessionEnd()
{
    EndOfSession();
    QApplication::beep();
}

void TForm1::offerPorts(const QStringList &ports)
{
    if (ports.isEmpty() || core_->ended())
        return;
    SettingsPageWidget->addPorts(ports);
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
    // An offer that comes while a question (or the password) stands waits
    // its turn: none is dropped.
    if (!offersWaiting_.contains(ports.first()))
        offersWaiting_ << ports.first();
    if (offering_)
        return;
    offering_ = true;
    while (!offersWaiting_.isEmpty() && !core_->ended()) {
        const QString port = offersWaiting_.takeFirst();
        // Asks nothing for the port that is open already.
        const QString question = core_->portOfferQuestion(port, SettingsPageWidget->chosenPort());
        if (question.isEmpty() || !core_->dialogs().question(question) || core_->ended())
            continue;
        // The port is a setting: the settings page's password guards it.
        PageCon->setCurrentWidget(TabSheet4);
        if (SettingsPageWidget->unlocked())
            SettingsPageWidget->choosePort(port);
    }
    offering_ = false;
}
