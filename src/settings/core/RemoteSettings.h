#pragma once
// Setings.str: eight text lines ending in CR LF, in this order:
//   1 automatic-login password (scrambled)
//   2 "1" when remote access is enabled, else "0"
//   3 full-access, viewer and settings passwords (scrambled), joined by "^"
//   4, 5 address and port of the remote-access listener, as typed
//   6 "1" when NMS forwarding is enabled, else "0"
//   7, 8 NMS host and port, as typed
// The file holds passwords, so it is created readable by its owner only.

#include <QByteArray>
#include <QString>

// The fields of the settings page that the file fills, named after them.
struct RemoteSettings {
    QByteArray Epass;         // automatic-login password
    bool CBoxEnDi = false;    // remote access enabled
    QByteArray EpassRA;       // remote full-access password
    QByteArray EpassRAviewer; // remote viewer password
    QByteArray EsetPass;      // settings page password
    QByteArray EipAddRA;      // listener address
    QByteArray EportRA;       // listener port
    bool CBoxTrap = false;    // NMS forwarding enabled
    QByteArray EipTrap;       // NMS host
    QByteArray EportTrap;     // NMS port

    bool operator==(const RemoteSettings &) const = default;
};

// The program carries no password of its own: the automatic-login password
// that applies before Setings.str exists comes from the environment variable
// VEXAPBX_DEFAULT_LOGIN_PASSWORD (code page 1251), empty when it is unset.
inline constexpr char DefaultLoginPasswordVariable[] = "VEXAPBX_DEFAULT_LOGIN_PASSWORD";
QByteArray DefaultLoginPassword();

// The fields as the page is designed: the default login password, everything
// else empty and both switches off.
RemoteSettings DesignedRemoteSettings();

QByteArray EncodeSetingsStr(const RemoteSettings &fields);

// Applies the text of the file to the fields. Only line 1 changes anything
// when the file ends after it; otherwise lines 2 to 8 are all applied, a
// missing line reading as empty. Returns the number of lines present.
int DecodeSetingsStr(const QByteArray &content, RemoteSettings &fields);

struct SetingsStrLoad {
    bool found = false;
    QString error; // the file exists but could not be read; fields untouched
};

// A missing or unreadable file leaves the fields as they are.
SetingsStrLoad LoadSetingsStr(const QString &path, RemoteSettings &fields);
// Empty on success, else the error text.
QString SaveSetingsStr(const QString &path, const RemoteSettings &fields);
