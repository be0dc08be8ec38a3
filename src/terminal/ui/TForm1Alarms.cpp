// The alarm watch in the main window: the receive path feeds it completed
// lines; the terminal and the archive viewer paint matching lines in their
// severity's colour; panel 10 counts the alarms not yet acknowledged; the
// tray icon shows the alarm state and posts the notices; the list window
// sits beside the other secondary windows; the rules are a group of the
// settings page.
#include "terminal/ui/TForm1.h"

#include "alarms/core/AlarmRules.h"
#include "alarms/core/AlarmWatch.h"
#include "alarms/ui/AlarmIcons.h"
#include "alarms/ui/AlarmListWindow.h"
#include "alarms/ui/AlarmRulesGroup.h"
#include "alarms/ui/AlarmTrayNotifier.h"
#include "settings/ui/SettingsPage.h"
#include "syslog/core/SyslogService.h"
#include "terminal/core/CaptureFiles.h"
#include "terminal/core/QueuedBoxes.h"
#include "terminal/core/ReceivePath.h"
#include "terminal/core/TerminalScreen.h"
#include "terminal/ui/TerminalView.h"
#include "viewers/core/ArchiveFiles.h"
#include "viewers/ui/ArchiveTextView.h"
#include "viewers/ui/TForm2.h"

#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QSystemTrayIcon>
#include <QTabWidget>

void TForm1::wireAlarms()
{
    alarms_ = std::make_unique<AlarmWatch>(*clock_);
    alarms_->setProgramFolder(opt_.programDir);
    if (!opt_.alarmNotifier)
        ownAlarmNotifier_ = std::make_unique<AlarmTrayNotifier>(TrayIcon1);
    alarms_->setNotifier(opt_.alarmNotifier ? opt_.alarmNotifier : ownAlarmNotifier_.get());
    alarms_->windowActive = [this] { return isActiveWindow() && !isMinimized() && isVisible(); };
    alarms_->screenBase = [this] { return screen_->removedLines(); };
    alarms_->captureOn = [this] { return capture_ && capture_->switchOn(); };
    rx_->lineCompleted = [this](const QByteArray &line, quint64 number) {
        alarms_->lineCompleted(line, number);
    };
    // Reported from the event loop, never from inside the receive handler.
    connect(alarms_.get(), &AlarmWatch::problem, boxes_.get(), &QueuedBoxes::post);

    // A line is matched before control returns to the event loop, so the
    // view's next catch-up already paints it in its colour: no repaint of
    // its own (during a flood that would be one more per alarm).
    Memo1->setLineBand([this](quint64 line, const QByteArray &) {
        const int s = alarms_->screenSeverity(line);
        return s < 0 ? QColor() : AlarmIcons::severityColour(AlarmSeverity(s));
    });
    Form2->MemoArch->setLineBand([this](quint64, const QByteArray &bytes) {
        const int rule = alarms_->matcher().matchConst(bytes);
        return rule < 0 ? QColor()
                        : AlarmIcons::severityColour(alarms_->matcher().rules()[rule].severity);
    });

    // Panel 10, after the ten: "Alarms N", in the severity's colour until
    // acknowledged; a click opens the list.
    auto *panel = new LauncherImage(StatusBar1);
    panel->setObjectName("PanelAlarms");
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setFixedWidth(80);
    panel->setAlignment(Qt::AlignCenter);
    panel->setToolTip("Alarms not yet acknowledged; a click shows the list");
    static_cast<QHBoxLayout *>(StatusBar1->layout())->insertWidget(10, panel);
    panels_ << panel;
    connect(panel, &LauncherImage::clicked, this, &TForm1::ImageAlarmsClick);

    ImageAlarms->setPixmap(AlarmIcons::launcher());
    connect(ImageAlarms, &LauncherImage::clicked, this, &TForm1::ImageAlarmsClick);
    trayIcon_ = TrayIcon1->icon();

    FormAlarms = new AlarmListWindow(*alarms_, *clock_, this);
    FormAlarms->setProgramFolder(opt_.programDir);
    FormAlarms->setDialogs(dialogs_);
    FormAlarms->setHooks(AlarmListWindow::Hooks{
        [this](quint64 number, const QByteArray &text) {
            const quint64 base = screen_->removedLines();
            if (number < base || number - base >= quint64(screen_->currentLine()))
                return false;
            const int i = int(number - base);
            if (screen_->line(i) != text)
                return false;
            PageCon->setCurrentIndex(0);
            TrayIcon1DblClick();
            Memo1->selectRange(i, 0, i, int(text.size()));
            return true;
        },
        [this](const QDate &date, int line) {
            ButtonArchClick();
            Form2->openAtLine(ArchiveKind::Capture, date, line);
        }});

    // The rules on the settings page: refused before anything is written,
    // saved with the other files, in effect from that Save on.
    PsetAlarms = new AlarmRulesGroup;
    SettingsPage::Group g;
    g.caption = QStringLiteral("Alarms");
    g.panel = PsetAlarms;
    g.refusal = [this] { return PsetAlarms->refusal(); };
    g.save = [this] {
        const QList<AlarmRule> rules = PsetAlarms->rules();
        const QString err = SaveAlarmsIni(QDir(opt_.workDir).filePath(AlarmsIniName), rules);
        if (err.isEmpty()) {
            alarms_->setRules(rules);
            if (syslog_)
                syslog_->setRules(rules);
            Form2->MemoArch->viewport()->update();
        }
        return err;
    };
    g.reload = [this] { PsetAlarms->setRules(alarms_->rules()); };
    SettingsPageWidget->addGroup(std::move(g));

    connect(alarms_.get(), &AlarmWatch::stateChanged, this, &TForm1::showAlarmState);
    showAlarmState();
}

void TForm1::loadAlarmRules()
{
    const AlarmsLoad l = LoadAlarmsIni(QDir(opt_.workDir).filePath(AlarmsIniName));
    if (!l.warning.isEmpty() && !ended_)
        dialogs_->warning(l.warning);
    alarms_->setRules(l.rules);
    PsetAlarms->setRules(l.rules);
}

void TForm1::showAlarmState()
{
    panels_[10]->setText(alarms_->panelText());
    // A style sheet and a painted tray icon cost far more than a line: they
    // change only with the alarm state, not with every alarm of a flood.
    const bool on = alarms_->unacknowledged() > 0;
    const int state = on ? int(alarms_->worstUnacknowledged()) : -1;
    if (state == shownAlarmState_)
        return;
    shownAlarmState_ = state;
    const QColor colour = AlarmIcons::severityColour(alarms_->worstUnacknowledged());
    panels_[10]->setStyleSheet(
        on ? QStringLiteral("background-color: %1; color: black").arg(colour.name()) : QString());
    TrayIcon1->setIcon(on ? AlarmIcons::trayAlarm(trayIcon_, alarms_->worstUnacknowledged())
                          : trayIcon_);
    TrayIcon1->setToolTip(on ? QStringLiteral("VEXA PBX: alarms not acknowledged")
                             : QStringLiteral("VEXA PBX"));
}

void TForm1::ImageAlarmsClick()
{
    FormAlarms->show();
    FormAlarms->Tag = 1;
    if (FormAlarms->isMinimized())
        FormAlarms->showNormal();
    FormAlarms->raise();
    FormAlarms->activateWindow();
    FormAlarms->showDay(clock_->today());
}
