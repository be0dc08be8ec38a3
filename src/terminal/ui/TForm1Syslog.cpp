// The syslog forwarder in the main window: its settings are a group of the
// settings page; the status bar shows how far behind it is. The forwarder
// itself belongs to the console's core.
#include "terminal/ui/TForm1.h"

#include "console/core/ConsoleCore.h"
#include "settings/ui/SettingsPage.h"
#include "syslog/core/SyslogService.h"
#include "syslog/ui/SyslogGroup.h"

void TForm1::connectSyslog()
{
    PsetSyslog = new SyslogGroup;
    SettingsPageWidget->addGroup(SettingsPage::Group{
        QStringLiteral("Syslog"), PsetSyslog, [this] { return PsetSyslog->refusal(); },
        [this] { return core_->saveSyslogSettings(PsetSyslog->settings()); },
        [this] { PsetSyslog->setSettings(core_->syslog().settings()); }});
    connect(core_.get(), &ConsoleCore::syslogSettingsLoaded, PsetSyslog, &SyslogGroup::setSettings);
}
