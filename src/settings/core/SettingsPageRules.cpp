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
