#pragma once
// The forwarder's settings, kept in Syslog.ini in the working folder: one
// "key=value" per line (CR LF), code page 1251:
//   enabled=0|1        forwarding on
//   host=NAME          the collector
//   port=N             1..65535 (2514 unless set)
//   transport=relp|tcp RELP, or plain TCP with octet counting
//   tls=0|1            TLS to the collector
//   cafile=PATH        the certificate authority the collector's certificate
//                      is checked against (the system's when empty)
//   certfile=PATH      this console's certificate, for a collector that asks
//   keyfile=PATH       for one, and its key (PEM, not encrypted)
//   exchange=NAME      the exchange's name: HOSTNAME of every message
//   facility=N         0..23 (16, local0, unless set)
//   enterprise=N       the enterprise number of the structured data
// Unknown keys and damaged lines are left out (and kept out of the next
// Save); a missing file is the defaults, forwarding off.

#include <QByteArray>
#include <QString>
#include <QStringList>

enum class SyslogTransport { Relp, Tcp };

struct SyslogSettings {
    bool enabled = false;
    QByteArray host;
    int port = 2514;
    SyslogTransport transport = SyslogTransport::Relp;
    bool tls = false;
    QByteArray caFile;
    QByteArray certFile;
    QByteArray keyFile;
    QByteArray exchange;
    int facility = 16;
    QByteArray enterprise = "32473";
    bool operator==(const SyslogSettings &) const = default;
};

inline const QString SyslogIniName = QStringLiteral("Syslog.ini");

QByteArray EncodeSyslogIni(const SyslogSettings &s);
// The settings the text holds over the defaults; damaged lines counted, and
// named ("line 3 (port)") in leftOut. Blanks around keys and values are
// dropped; spaces in the exchange's name become '-' (a valid host name).
SyslogSettings DecodeSyslogIni(const QByteArray &file, int *damaged = nullptr,
                               QStringList *leftOut = nullptr);
// What Save refuses, as the operator reads it; empty when it can be saved.
QString SyslogSettingsRefusal(const SyslogSettings &s);

struct SyslogIniLoad {
    SyslogSettings settings;
    QString warning;
};
SyslogIniLoad LoadSyslogIni(const QString &path);
// Written whole and replaced at once. Empty on success.
QString SaveSyslogIni(const QString &path, const SyslogSettings &s);
