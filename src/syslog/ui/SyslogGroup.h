#pragma once
// The syslog forwarder's settings on the settings page: on/off, the
// collector's host and port, RELP or plain TCP, TLS with a CA file, the
// exchange's name, the facility and the enterprise number. The group only
// edits; the page's Save asks refusal() first and then saves Syslog.ini,
// Cancel sets the saved values back.

#include "syslog/core/SyslogSettings.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

class SyslogGroup : public QWidget
{
    Q_OBJECT
public:
    explicit SyslogGroup(QWidget *parent = nullptr);

    SyslogSettings settings() const;
    void setSettings(const SyslogSettings &s);
    // What Save refuses; empty when the group can be saved.
    QString refusal() const;

    QCheckBox *CBoxSyslog, *CBoxSyslogTls;
    QLineEdit *EhostSyslog, *EportSyslog, *EcaSyslog, *EcertSyslog, *EkeySyslog, *EexchangeSyslog,
        *EenterpriseSyslog;
    QComboBox *ComboSyslogTransport, *ComboSyslogFacility;
    QPushButton *ButtonCloseSyslog;

private:
    QString portText_;
};
