// The alarm watch in the main window: the list window beside the other
// secondary windows, its launcher and panel 10, the lines' colours and the
// tray (AlarmIndicators), the rules as a group of the settings page. The
// watch itself is the console core's, fed with every completed line.
#include "terminal/ui/TForm1.h"

#include "alarms/core/AlarmWatch.h"
#include "alarms/ui/AlarmIcons.h"
#include "alarms/ui/AlarmIndicators.h"
#include "alarms/ui/AlarmListWindow.h"
#include "alarms/ui/AlarmRulesGroup.h"
#include "console/core/ConsoleCore.h"
#include "settings/ui/SettingsPage.h"
#include "terminal/core/ReceivePath.h"
#include "terminal/core/SerialLink.h"
#include "terminal/ui/TerminalView.h"
#include "viewers/core/ArchiveFiles.h"
#include "viewers/ui/TForm2.h"

#include <QTabWidget>
#include <QTimer>

void TForm1::connectAlarms(AlarmNotifier *notifier)
{
    AlarmWatch &alarms = core_->alarmWatch();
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
    ImageAlarms->setPixmap(AlarmIcons::launcher());
    connect(ImageAlarms, &LauncherImage::clicked, FormAlarms, &SecondaryWindow::launch);
    connect(StatusBar1, &ConsoleStatusBar::alarmPanelClicked, FormAlarms, &SecondaryWindow::launch);

    auto *shown = new AlarmIndicators(alarms, core_->clock(), TrayIcon1, FormAlarms, this);
    shown->setNotifier(notifier, [this] {
        core_->writeLog("The desktop has no system tray: alarm notices go to its notification "
                        "service, or the alarm list is shown");
    });
    // A line is matched before control returns to the event loop, so the
    // view's next catch-up already paints it in its colour.
    Memo1->setLineBand(
        [shown](quint64 line, const QByteArray &) { return shown->screenColour(line); });
    Form2->setLineColours([shown](const QByteArray &bytes) { return shown->lineColour(bytes); });
    connect(core_.get(), &ConsoleCore::alarmRulesSaved, Form2, &TForm2::lineColoursChanged);
    connect(shown, &AlarmIndicators::countShown, StatusBar1,
            [this](const QString &t) { StatusBar1->setPanel(ConsoleStatusBar::AlarmPanel, t); });
    connect(shown, &AlarmIndicators::stateShown, StatusBar1, &ConsoleStatusBar::showAlarms);
    connect(&core_->link(), &SerialLink::burstEnded, shown, &AlarmIndicators::burstEnded);
    // The end of a hold writes the held lines to the capture file (after
    // this signal): the list gives the alarms among them their lines then.
    connect(&core_->receivePath(), &ReceivePath::holdChanged, FormAlarms, [this](bool held) {
        if (!held)
            QTimer::singleShot(0, FormAlarms, &AlarmListWindow::fillLines);
    });

    // The rules on the settings page: refused before anything is written,
    // saved with the other files, in effect from that Save on.
    PsetAlarms = new AlarmRulesGroup;
    SettingsPageWidget->addGroup(
        SettingsPage::Group{QStringLiteral("Alarms"), PsetAlarms,
                            [this] { return PsetAlarms->refusal(core_->alarmsAsRead()); },
                            [this] { return core_->saveAlarmRules(PsetAlarms->rules()); },
                            [this] { PsetAlarms->setRules(core_->alarmWatch().rules()); }});
    connect(core_.get(), &ConsoleCore::alarmRulesLoaded, PsetAlarms, &AlarmRulesGroup::setRules);
    shown->showState();
}

void TForm1::ImageAlarmsClick()
{
    FormAlarms->launch();
}
