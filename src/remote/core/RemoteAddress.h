#pragma once
// Address and port texts of the settings page turned into what a socket
// listens on or connects to.
//
// An address is accepted only as four dotted decimal groups (IsIPv4Address)
// and is read as decimal here: "010.0.0.1" is 10.0.0.1, never the octal
// 8.0.0.1 that a socket library's own parser would make of it. A port is
// decimal 1-65535; anything else (empty, "xyz", "1F", "0", "70000") is not
// a port.

#include <QByteArray>
#include <QHostAddress>
#include <optional>

// The address the text names, when IsIPv4Address accepts it.
std::optional<QHostAddress> ParseIPv4Address(const QByteArray &text);
// The port the text names: decimal digits only, 1 to 65535.
std::optional<quint16> ParsePort(const QByteArray &text);

// The remote-access listener's address and port, with the fallbacks
// "127.0.0.1" and 2323.
inline constexpr quint16 RemoteDefaultPort = 2323;
QHostAddress ResolveListenAddress(const QByteArray &text);
quint16 ResolveListenPort(const QByteArray &text);
