// The syslog forwarder in the main window: its settings are a group of the
// settings page, and a status panel after the alarm count shows how far
// behind it is. The forwarder itself belongs to the console's core.
#include "terminal/ui/TForm1.h"

#include "alarms/core/AlarmWatch.h"
#include "console/core/ConsoleCore.h"
#include "settings/ui/SettingsPage.h"
#include "syslog/core/SyslogService.h"
#include "syslog/ui/SyslogGroup.h"
#include "terminal/ui/ConsoleStatusBar.h"

#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>

void TForm1::connectSyslog()
{
    // The panel appears with the forwarder's first state other than off.
    connect(&core_->syslog(), &SyslogService::statusChanged, this, &TForm1::showSyslogState);

    PsetSyslog = new SyslogGroup;
    SettingsPage::Group g;
    g.caption = QStringLiteral("Syslog");
    g.panel = PsetSyslog;
    g.refusal = [this] { return PsetSyslog->refusal(); };
    g.save = [this] {
        const SyslogSettings s = PsetSyslog->settings();
        const QString err = SaveSyslogIni(QDir(core_->workDir()).filePath(SyslogIniName), s);
        if (err.isEmpty())
            core_->syslog().apply(s, core_->alarmWatch().rules());
        return err;
    };
    g.reload = [this] { PsetSyslog->setSettings(core_->syslog().settings()); };
    SettingsPageWidget->addGroup(std::move(g));
    connect(core_.get(), &ConsoleCore::syslogSettingsLoaded, PsetSyslog, &SyslogGroup::setSettings);
}

void TForm1::showSyslogState()
{
    const SyslogService &syslog = core_->syslog();
    const bool off = syslog.status().state == SyslogStatus::State::Off;
    if (!PanelSyslog) {
        if (off)
            return;
        PanelSyslog = new QLabel(StatusBar1);
        PanelSyslog->setObjectName("PanelSyslog");
        PanelSyslog->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        PanelSyslog->setAlignment(Qt::AlignCenter);
        if (auto *l = qobject_cast<QHBoxLayout *>(StatusBar1->layout()))
            l->insertWidget(ConsoleStatusBar::AlarmPanel + 1, PanelSyslog);
    }
    PanelSyslog->setVisible(!off);
    // As wide as its text: the backlog's digits come and go.
    PanelSyslog->setMinimumWidth(PanelSyslog->fontMetrics().horizontalAdvance(syslog.statusText()) +
                                 12);
    PanelSyslog->setText(syslog.statusText());
    PanelSyslog->setToolTip(syslog.statusHint());
    const bool bad = syslog.status().state == SyslogStatus::State::Down ||
                     syslog.status().state == SyslogStatus::State::Stalled;
    PanelSyslog->setStyleSheet(bad ? QStringLiteral("color: #c00000") : QString());
}
