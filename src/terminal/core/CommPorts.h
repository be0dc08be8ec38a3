#pragma once
// The port list offered on the settings page. Settings keep the chosen port
// as an index into this list, so its order must be stable: first the device
// paths named in the environment variable VEXAPBX_PORTS (colon-separated, in
// that order: pseudo-terminals and symlinks the system does not enumerate),
// then the system's serial ports sorted by name (ttyS2 before ttyS10), each
// path once.

#include <QByteArray>
#include <QStringList>
#include <functional>
#include <optional>

#include <unistd.h>

// From the environment and the system; first the paths in first (the
// console's --port).
QStringList GetCommPorts(const QStringList &first = {});
// The same rule on given inputs.
QStringList GetCommPorts(const QByteArray &envPorts, const QStringList &systemPorts);

// Who may open a device: its mode bits, owner and group (symbolic links
// followed). found is false when the device cannot be examined.
struct DeviceAccess {
    bool found = false;
    unsigned mode = 0; // permission bits, e.g. 0600
    QString owner;
    QString group;
};
DeviceAccess ReadDeviceAccess(const QString &path);

// What a user refused access to the device can do. A group is named for
// membership only when it has read and write rights on the device, and never
// the group root or tty (whose members may write every terminal): otherwise the device is open to its owner only, and the
// administrator gives it to the group dialout (by hand, or for a USB adapter
// by a udev rule).
QString PortAccessAdvice(const QString &path, const DeviceAccess &access);

// The chosen port is also kept by its device path, in a file of its own
// beside Setings.ini: the index alone names another device as soon as the
// list changes (VEXAPBX_PORTS set for one start and not the next, an adapter
// unplugged). At start-up the remembered path wins over the index; a device
// that has gone is not replaced by whatever now stands at its index.
inline constexpr char RememberedPortName[] = "SerialPort.txt";

// The remembered path; nullopt when no path was ever remembered (a folder of
// an older console: the index then holds alone). Empty: no port chosen.
std::optional<QString> LoadRememberedPort(const QString &workDir);
// Writes the path (empty: none chosen); the error text, or empty.
QString SaveRememberedPort(const QString &workDir, const QString &path);

// Why the port's path is not to be opened, or empty. A link or device node
// of another user (not root) in a folder every user may write (/tmp) may have
// been put there by that user, to have the console talk to their own
// terminal: each hop of the path's links is looked at, whatever the system's
// own rule for such links says. The user's own links are opened.
QString UntrustedPortReason(const QString &path, uid_t self = ::getuid());

enum class PortPresence {
    Missing,
    Device,
    // Numbers of pseudo-terminals are used again by the next terminal
    // window: one is opened only when the environment names it again.
    PseudoTerminal,
};
PortPresence ProbePort(const QString &path);

struct PortAtStart {
    QStringList ports; // the list to offer: today's, and the remembered device
    int index = -1;    // into ports; -1: no port
    QString missing;   // the remembered device that is not opened, or empty
    // No path was remembered (a first start, a folder of an older console):
    // the device the index names today, or none, is to be remembered now, so
    // that a later change of the list cannot turn the index into another
    // device (the close writes the index back even when nothing was chosen).
    bool rememberNow = false;
    QString path() const { return index >= 0 ? ports.value(index) : QString(); }
    // The status note and log line for a missing device.
    QString note() const;
};
// todaysPorts: the list the saved index counts (VEXAPBX_PORTS and the
// system's); namedNow: ports given at this start (--port), which count as
// listed for the remembered path but not for the index.
PortAtStart ChoosePortAtStart(const QStringList &todaysPorts, int savedIndex,
                              const std::optional<QString> &remembered,
                              const std::function<PortPresence(const QString &)> &probe = ProbePort,
                              const QStringList &namedNow = {});
