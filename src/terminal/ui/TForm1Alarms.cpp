// The alarm watch in the main window: the terminal and the archive viewer
// paint matching lines in their severity's colour; panel 10 counts the
// alarms not yet acknowledged; the tray icon shows the alarm state and posts
// the notices; the list window sits beside the other secondary windows; the
// rules are a group of the settings page. The watch itself is the console
// core's, fed with every completed line.
#include "terminal/ui/TForm1.h"

#include "alarms/core/AlarmRules.h"
#include "alarms/core/AlarmWatch.h"
#include "alarms/ui/AlarmIcons.h"
#include "alarms/ui/AlarmListWindow.h"
#include "alarms/ui/AlarmRulesGroup.h"
#include "alarms/ui/AlarmTrayNotifier.h"
#include "console/core/ConsoleCore.h"
#include "settings/ui/SettingsPage.h"
#include "terminal/core/SerialLink.h"
#include "syslog/core/SyslogService.h"
#include "terminal/ui/TerminalPage.h"
#include "terminal/ui/TerminalView.h"
#include "viewers/core/ArchiveFiles.h"
#include "viewers/ui/TForm2.h"

#include <QDir>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTimer>

void TForm1::connectAlarms(AlarmNotifier *notifier)
{
    AlarmWatch &alarms = core_->alarmWatch();
    if (!notifier) {
        auto tray = std::make_unique<AlarmTrayNotifier>(TrayIcon1);
        tray->noTray = [this] {
            core_->writeLog("The desktop has no system tray: alarm notices go to its notification "
                            "service, or the alarm list is shown");
        };
        tray->showList = [this](const QString &, const QString &) {
            // Shown and raised, the keyboard left where the operator is.
            if (!FormAlarms->isVisible()) {
                FormAlarms->show();
                FormAlarms->showDay(core_->clock().today());
            }
            if (FormAlarms->isMinimized())
                FormAlarms->showNormal();
            FormAlarms->raise();
        };
        ownAlarmNotifier_ = std::move(tray);
        notifier = ownAlarmNotifier_.get();
    }
    alarms.setNotifier(notifier);
    alarms.windowActive = [this] { return isActiveWindow() && !isMinimized() && isVisible(); };

    // A line is matched before control returns to the event loop, so the
    // view's next catch-up already paints it in its colour: no repaint of
    // its own (during a flood that would be one more per alarm).
    Memo1->setLineBand([&alarms](quint64 line, const QByteArray &) {
        const int s = alarms.screenSeverity(line);
        return s < 0 ? QColor() : AlarmIcons::severityColour(AlarmSeverity(s));
    });
    // Under the same guard against slow rules as live lines.
    Form2->setLineColours([&alarms](const QByteArray &bytes) {
        const int s = alarms.severityOf(bytes);
        return s < 0 ? QColor() : AlarmIcons::severityColour(AlarmSeverity(s));
    });

    // Panel 10: "Alarms N", in the severity's colour until acknowledged; a
    // click opens the list.
    connect(StatusBar1, &ConsoleStatusBar::alarmPanelClicked, this, &TForm1::ImageAlarmsClick);

    ImageAlarms->setPixmap(AlarmIcons::launcher());
    connect(ImageAlarms, &LauncherImage::clicked, this, &TForm1::ImageAlarmsClick);
    trayIcon_ = TrayIcon1->icon();

    FormAlarms = new AlarmListWindow(alarms, core_->clock(), this);
    FormAlarms->setProgramFolder(core_->programDir());
    FormAlarms->setDialogs(&core_->dialogs());
    FormAlarms->setHooks(
        AlarmListWindow::Hooks{[this](quint64 number, const QByteArray &text) {
                                   const int i = TabSheet1->screenLineOf(number, text);
                                   if (i < 0)
                                       return false;
                                   PageCon->setCurrentIndex(0);
                                   TrayIcon1DblClick();
                                   Memo1->selectRange(i, 0, i, int(text.size()));
                                   return true;
                               },
                               [this](const QDate &date, int line) {
                                   Form2->launch();
                                   Form2->openAtLine(ArchiveKind::Capture, date, line);
                               }});

    // The rules on the settings page: refused before anything is written,
    // saved with the other files, in effect from that Save on.
    PsetAlarms = new AlarmRulesGroup;
    SettingsPage::Group g;
    g.caption = QStringLiteral("Alarms");
    g.panel = PsetAlarms;
    // Alarms.ini is written only when its rules changed, keeping the lines
    // that were left out at reading.
    PsetAlarms->fileAsRead.path = QDir(core_->workDir()).filePath(AlarmsIniName);
    g.refusal = [this] {
        const QString typed = PsetAlarms->refusal(); // a text the code page lacks, ...
        return typed.isEmpty() ? AlarmsSaveRefusal(PsetAlarms->fileAsRead, PsetAlarms->rules())
                               : typed;
    };
    g.save = [this] {
        const QList<AlarmRule> rules = PsetAlarms->rules();
        const QString err = SaveChangedAlarmsIni(PsetAlarms->fileAsRead, rules);
        if (err.isEmpty()) {
            core_->alarmWatch().setRules(rules);
            core_->syslog().setRules(rules);
            Form2->lineColoursChanged();
        }
        return err;
    };
    g.reload = [this] { PsetAlarms->setRules(core_->alarmWatch().rules()); };
    SettingsPageWidget->addGroup(std::move(g));
    connect(core_.get(), &ConsoleCore::alarmRulesLoaded, PsetAlarms,
            [this](const QList<AlarmRule> &rules) {
                PsetAlarms->setRules(rules);
                PsetAlarms->fileAsRead = core_->alarmsAsRead();
            });

    // A new alarm state (the count from 0, a worse severity, acknowledged)
    // is shown at once; a count that only grows, once per read burst: a
    // status panel's new text costs more than a line of a flood.
    auto *countTimer = new QTimer(this);
    countTimer->setSingleShot(true);
    countTimer->setInterval(0);
    connect(countTimer, &QTimer::timeout, this, &TForm1::showAlarmState);
    connect(&alarms, &AlarmWatch::stateChanged, this, [this, countTimer] {
        const AlarmWatch &a = core_->alarmWatch();
        const int state = a.unacknowledged() > 0 ? int(a.worstUnacknowledged()) : -1;
        if (state != shownAlarmState_) {
            countTimer->stop();
            showAlarmState();
        } else if (!countTimer->isActive()) {
            countTimer->start();
        }
    });
    // The burst's last alarm is counted before anything else is painted.
    connect(&core_->link(), &SerialLink::burstEnded, this, [this, countTimer] {
        if (countTimer->isActive()) {
            countTimer->stop();
            showAlarmState();
        }
    });
    showAlarmState();
}

void TForm1::showAlarmState()
{
    const AlarmWatch &alarms = core_->alarmWatch();
    StatusBar1->setPanel(ConsoleStatusBar::AlarmPanel, alarms.panelText());
    // A style sheet and a painted tray icon cost far more than a line: they
    // change only with the alarm state, not with every alarm of a flood.
    const bool on = alarms.unacknowledged() > 0;
    const int state = on ? int(alarms.worstUnacknowledged()) : -1;
    if (state == shownAlarmState_)
        return;
    shownAlarmState_ = state;
    const QColor colour = AlarmIcons::severityColour(alarms.worstUnacknowledged());
    StatusBar1->showAlarms(alarms.panelText(), on ? colour : QColor());
    TrayIcon1->setIcon(on ? AlarmIcons::trayAlarm(trayIcon_, alarms.worstUnacknowledged())
                          : trayIcon_);
    TrayIcon1->setToolTip(on ? QStringLiteral("VEXA PBX: alarms not acknowledged")
                             : QStringLiteral("VEXA PBX"));
}

void TForm1::ImageAlarmsClick()
{
    FormAlarms->launch();
}
