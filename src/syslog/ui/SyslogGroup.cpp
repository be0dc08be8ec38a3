/*
 * Builds the form for the forwarder's settings and converts between its widgets and a
 * SyslogSettings value. setSettings() fills the widgets and settings() reads them back, so the two
 * must stay mirror images, in combo box order and in text encoding. Input that does not convert is
 * not reported by settings(); refusal() has to be asked before the result is used. Nothing here
 * reads or writes the ini file.
 */
#include "syslog/ui/SyslogGroup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

SyslogGroup::SyslogGroup(QWidget *parent) : QWidget(parent)
{
    setObjectName("PsetSyslog");
    auto *box = new QGroupBox("Syslog", this);
    CBoxSyslog = new QCheckBox("Forward lines and alarms to a syslog collector", box);
    EhostSyslog = new QLineEdit(box);
    EhostSyslog->setObjectName("EhostSyslog");
    EportSyslog = new QLineEdit(box);
    EportSyslog->setObjectName("EportSyslog");
    ComboSyslogTransport = new QComboBox(box);
    // The order counts: settings() and setSettings() take index 1 for plain TCP and index 0 for
    // RELP.
    ComboSyslogTransport->addItems({"RELP (acknowledged)", "Plain TCP (written only)"});
    CBoxSyslogTls = new QCheckBox("TLS", box);
    EcaSyslog = new QLineEdit(box);
    EcaSyslog->setPlaceholderText("the system's certificate authorities");
    EcertSyslog = new QLineEdit(box);
    EcertSyslog->setPlaceholderText("for a collector that asks for one");
    EkeySyslog = new QLineEdit(box);
    EexchangeSyslog = new QLineEdit(box);
    EexchangeSyslog->setPlaceholderText("this computer's name");
    ComboSyslogFacility = new QComboBox(box);
    // One item for each facility from 0 up, so that the index is the facility number itself. Item
    // 5 reads "5" and item 16 reads "local0 (16)".
    for (int f = 0; f < 24; ++f)
        ComboSyslogFacility->addItem(f >= 16 ? QStringLiteral("local%1 (%2)").arg(f - 16).arg(f)
                                             : QString::number(f));
    EenterpriseSyslog = new QLineEdit(box);
    auto *form = new QFormLayout;
    form->addRow(CBoxSyslog);
    form->addRow("Collector", EhostSyslog);
    form->addRow("Port", EportSyslog);
    form->addRow("Transport", ComboSyslogTransport);
    form->addRow(CBoxSyslogTls);
    form->addRow("CA file", EcaSyslog);
    form->addRow("Certificate", EcertSyslog);
    form->addRow("Key", EkeySyslog);
    form->addRow("Exchange name", EexchangeSyslog);
    form->addRow("Facility", ComboSyslogFacility);
    form->addRow("Enterprise number", EenterpriseSyslog);
    auto *hint = new QLabel("Every line from the exchange and every alarm goes to the collector, "
                            "read from the capture files; what the collector has not "
                            "acknowledged is sent again after an outage or a restart.",
                            box);
    hint->setWordWrap(true);
    auto *bl = new QVBoxLayout(box);
    bl->addWidget(hint);
    // The form layout was made without a parent; adding it here hands it over to the box's layout.
    bl->addLayout(form);
    bl->addStretch(1);
    ButtonCloseSyslog = new QPushButton(QStringLiteral("\u2715"), this);
    ButtonCloseSyslog->setToolTip("Close");
    ButtonCloseSyslog->setFixedWidth(28);
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(ButtonCloseSyslog, 0, Qt::AlignRight);
    l->addWidget(box, 1);
    // Closing only hides the group. Edits stay in the widgets until setSettings() overwrites them.
    connect(ButtonCloseSyslog, &QPushButton::clicked, this, &QWidget::hide);
    // Comes last because it writes to the widgets created above; it shows the defaults until the
    // page sets the saved values.
    setSettings(SyslogSettings());
}

SyslogSettings SyslogGroup::settings() const
{
    SyslogSettings s;
    s.enabled = CBoxSyslog->isChecked();
    // toLatin1() replaces characters it cannot hold, so this value is reliable only when refusal()
    // has accepted the text.
    s.host = EhostSyslog->text().trimmed().toLatin1();
    bool ok = false;
    s.port = EportSyslog->text().trimmed().toInt(&ok);
    // Text that is no number, such as "2514x", becomes port 0, which lies outside 1 to 65535 and
    // is therefore refused.
    if (!ok)
        s.port = 0;
    s.transport =
        ComboSyslogTransport->currentIndex() == 1 ? SyslogTransport::Tcp : SyslogTransport::Relp;
    s.tls = CBoxSyslogTls->isChecked();
    // Paths use the local 8-bit encoding, the same one SyslogSettingsRefusal() uses to turn them
    // back when it looks for the files.
    s.caFile = EcaSyslog->text().trimmed().toLocal8Bit();
    s.certFile = EcertSyslog->text().trimmed().toLocal8Bit();
    s.keyFile = EkeySyslog->text().trimmed().toLocal8Bit();
    // Only outer blanks go. A space inside the name stays and is refused, whereas reading the ini
    // file turns it into '-'.
    s.exchange = EexchangeSyslog->text().trimmed().toLatin1();
    s.facility = ComboSyslogFacility->currentIndex();
    s.enterprise = EenterpriseSyslog->text().trimmed().toLatin1();
    return s;
}

void SyslogGroup::setSettings(const SyslogSettings &s)
{
    CBoxSyslog->setChecked(s.enabled);
    EhostSyslog->setText(QString::fromLatin1(s.host));
    EportSyslog->setText(QString::number(s.port));
    ComboSyslogTransport->setCurrentIndex(s.transport == SyslogTransport::Tcp ? 1 : 0);
    CBoxSyslogTls->setChecked(s.tls);
    EcaSyslog->setText(QString::fromLocal8Bit(s.caFile));
    EcertSyslog->setText(QString::fromLocal8Bit(s.certFile));
    EkeySyslog->setText(QString::fromLocal8Bit(s.keyFile));
    EexchangeSyslog->setText(QString::fromLatin1(s.exchange));
    ComboSyslogFacility->setCurrentIndex(s.facility);
    EenterpriseSyslog->setText(QString::fromLatin1(s.enterprise));
}

// Looks at the text in the widgets first, because the loss is invisible after conversion: a
// replaced letter arrives as '?', which is printable ASCII and would pass the later check. The
// port needs no such look, since settings() turns a bad one into 0. The paths are left out because
// they may hold letters beyond ASCII.
QString SyslogGroup::refusal() const
{
    // Latin-1 would turn a Cyrillic name into other letters: refuse it.
    for (const QLineEdit *e : {EhostSyslog, EexchangeSyslog, EenterpriseSyslog})
        for (QChar c : e->text())
            if (c.unicode() > 126)
                return QStringLiteral("Syslog: \"%1\" may hold only US-ASCII").arg(e->text());
    // The remaining rules are the ones SaveSyslogIni() applies, so the page and the file agree on
    // what is valid.
    return SyslogSettingsRefusal(settings());
}
