/*
 * Checks the typed texts first and applies the listener's fallbacks on top, so an unusable address
 * or port gives a default, not an error.
 */
#include "remote/core/RemoteAddress.h"

#include "common/core/TextUtils.h"

std::optional<QHostAddress> ParseIPv4Address(const QByteArray &text)
{
    if (const auto a = DecimalIPv4(text))
        return QHostAddress(*a);
    return std::nullopt;
}

std::optional<quint16> ParsePort(const QByteArray &text)
{
    return DecimalPort(text);
}

QHostAddress ResolveListenAddress(const QByteArray &text)
{
    // Text that does not parse gives loopback, reachable from this machine only.
    return ParseIPv4Address(text).value_or(QHostAddress(QHostAddress::LocalHost));
}

quint16 ResolveListenPort(const QByteArray &text)
{
    return ParsePort(text).value_or(RemoteDefaultPort);
}
