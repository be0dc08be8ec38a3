#include "remote/core/RemoteAddress.h"

#include "common/core/TextUtils.h"

std::optional<QHostAddress> ParseIPv4Address(const QByteArray &text)
{
    if (!IsIPv4Address(text))
        return std::nullopt;
    quint32 value = 0;
    quint32 group = 0;
    for (char c : text) {
        if (c == '.') {
            value = (value << 8) | group;
            group = 0;
        } else {
            group = group * 10 + quint32(c - '0');
        }
    }
    value = (value << 8) | group;
    return QHostAddress(value);
}

std::optional<quint16> ParsePort(const QByteArray &text)
{
    if (text.isEmpty())
        return std::nullopt;
    quint32 value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = qMin<quint32>(value * 10 + quint32(c - '0'), 100000);
    }
    if (value < 1 || value > 65535)
        return std::nullopt;
    return quint16(value);
}

QHostAddress ResolveListenAddress(const QByteArray &text)
{
    return ParseIPv4Address(text).value_or(QHostAddress(QHostAddress::LocalHost));
}

quint16 ResolveListenPort(const QByteArray &text)
{
    return ParsePort(text).value_or(RemoteDefaultPort);
}
