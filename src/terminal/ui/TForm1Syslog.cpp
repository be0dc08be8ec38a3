// The syslog forwarder in the main window: the receive path hands it every
// completed line after the alarm watch; panel 11 shows how far behind it
// is; its settings are a group of the settings page; what it reports goes
// to the month's log.
#include "terminal/ui/TForm1.h"

#include "alarms/core/AlarmWatch.h"
#include "settings/ui/SettingsPage.h"
#include "syslog/core/SyslogService.h"
#include "syslog/ui/SyslogGroup.h"
#include "terminal/core/CaptureFiles.h"
#include "terminal/core/QueuedBoxes.h"
#include "terminal/core/ReceivePath.h"
#include "terminal/ui/LauncherIcons.h"

#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>

void TForm1::wireSyslog()
{
    syslog_ = std::make_unique<SyslogService>(*clock_, opt_.programDir);
    auto watchers = rx_->lineCompleted;
    rx_->lineCompleted = [this, watchers](const QByteArray &line, quint64 number) {
        if (watchers)
            watchers(line, number);
        syslog_->lineCompleted(line, capture_->switchOn() && capture_->captureOpen());
    };
    connect(syslog_.get(), &SyslogService::logLine, this,
            [this](const QString &text) { capture_->writeLog(text.toUtf8()); });

    // Panel 11 appears with the forwarder's first state other than off.
    connect(syslog_.get(), &SyslogService::statusChanged, this, &TForm1::showSyslogState);

    PsetSyslog = new SyslogGroup;
    SettingsPage::Group g;
    g.caption = QStringLiteral("Syslog");
    g.panel = PsetSyslog;
    g.refusal = [this] { return PsetSyslog->refusal(); };
    g.save = [this] {
        const SyslogSettings s = PsetSyslog->settings();
        const QString err = SaveSyslogIni(QDir(opt_.workDir).filePath(SyslogIniName), s);
        if (err.isEmpty())
            syslog_->apply(s, alarms_->rules());
        return err;
    };
    g.reload = [this] { PsetSyslog->setSettings(syslog_->settings()); };
    SettingsPageWidget->addGroup(std::move(g));
}

void TForm1::loadSyslogSettings()
{
    const SyslogIniLoad l = LoadSyslogIni(QDir(opt_.workDir).filePath(SyslogIniName));
    if (!l.warning.isEmpty() && !ended_)
        dialogs_->warning(l.warning);
    PsetSyslog->setSettings(l.settings);
    syslog_->apply(l.settings, alarms_->rules());
}

void TForm1::showSyslogState()
{
    if (!syslog_) // its last report, while the window is being destroyed
        return;
    const bool off = syslog_->status().state == SyslogStatus::State::Off;
    if (!PanelSyslog) {
        if (off)
            return;
        PanelSyslog = new QLabel(StatusBar1);
        PanelSyslog->setObjectName("PanelSyslog");
        PanelSyslog->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        PanelSyslog->setAlignment(Qt::AlignCenter);
        static_cast<QHBoxLayout *>(StatusBar1->layout())->insertWidget(11, PanelSyslog);
    }
    QLabel *panel = PanelSyslog;
    panel->setVisible(!off);
    // As wide as its text: the backlog's digits come and go.
    panel->setMinimumWidth(panel->fontMetrics().horizontalAdvance(syslog_->statusText()) + 12);
    panel->setText(syslog_->statusText());
    panel->setToolTip(syslog_->statusHint());
    const bool bad = syslog_->status().state == SyslogStatus::State::Down ||
                     syslog_->status().state == SyslogStatus::State::Stalled;
    panel->setStyleSheet(bad ? QStringLiteral("color: #c00000") : QString());
}
