#pragma once
// The port list offered on the settings page. Settings keep the chosen port
// as an index into this list, so its order must be stable: first the device
// paths named in the environment variable VEXAPBX_PORTS (colon-separated, in
// that order: pseudo-terminals and symlinks the system does not enumerate),
// then the system's serial ports sorted by name (ttyS2 before ttyS10), each
// path once.

#include <QByteArray>
#include <QStringList>

// From the environment and the system.
QStringList GetCommPorts();
// The same rule on given inputs.
QStringList GetCommPorts(const QByteArray &envPorts, const QStringList &systemPorts);
