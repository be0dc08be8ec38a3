#include "settings/core/SettingsPageRules.h"

#include "common/core/TextUtils.h"

TimeoutWord TimeoutWordFromText(const QByteArray &text)
{
    TimeoutWord t;
    const QByteArray digits = HexDigitsOnly(text);
    bool ok = false;
    const qulonglong v = digits.toULongLong(&ok, 10);
    if (!ok) {
        t.error =
            QStringLiteral("'%1' is not a valid integer value").arg(QString::fromLatin1(digits));
        return t;
    }
    if (v > 65535) {
        t.error = QStringLiteral("'%1' is not a valid time-out: it must be 0 to 65535 seconds")
                      .arg(QString::fromLatin1(digits));
        return t;
    }
    t.value = quint16(v);
    return t;
}

std::optional<quint16> PortFromText(const QByteArray &text)
{
    return DecimalPort(text.trimmed());
}

ListenerSettings ListenerFromFields(bool enabled, const QByteArray &address, const QByteArray &port,
                                    const QByteArray &fullPassword,
                                    const QByteArray &viewerPassword)
{
    ListenerSettings l;
    l.enabled = enabled;
    l.address = IsIPv4Address(address) ? address : QByteArray("127.0.0.1");
    l.port = PortFromText(port).value_or(2323);
    l.fullPassword = fullPassword;
    l.viewerPassword = viewerPassword;
    return l;
}

NmsSettings NmsFromFields(bool enabled, const QByteArray &host, const QByteArray &port)
{
    NmsSettings n;
    n.enabled = enabled;
    if (IsIPv4Address(host))
        n.host = host;
    n.port = PortFromText(port);
    return n;
}
