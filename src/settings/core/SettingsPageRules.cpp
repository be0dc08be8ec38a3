/*
 * Checks the texts typed on the settings page and words the refusal the operator sees. Each
 * function only looks at its arguments and returns its result, an empty error text meaning
 * accepted, so the page can run them all before it changes anything.
 */
#include "settings/core/SettingsPageRules.h"

#include "common/core/Cp1251.h"
#include "common/core/TextUtils.h"

TimeoutWord TimeoutWordFromText(const QByteArray &text)
{
    TimeoutWord t;
    const QByteArray digits = HexDigitsOnly(text);
    bool ok = false;
    // Parsed as 64 bits so that 65536 is seen as too large below instead of wrapping to 0. An
    // empty text fails here, as does a number too long for 64 bits.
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

QString PasswordRefusal(const QString &name, const QString &text, int maxLength)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A surrogate pair is tested and shown as one character, since half of it would be
        // unreadable in the message.
        const qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString c = text.mid(i, n);
        if (DecodeCp1251(EncodeCp1251(c)) != c)
            return QStringLiteral("The %1 holds the character \"%2\", which cannot be stored: "
                                  "it would be kept as \"?\" and the password could not be "
                                  "typed again. Use letters, digits and signs of code page "
                                  "1251. Nothing was saved.")
                .arg(name, c);
        i += n - 1;
    }
    // What passed the loop is in code page 1251, one byte per character, so this count is also the
    // number of bytes stored.
    if (text.size() > maxLength)
        return QStringLiteral("The %1 has %2 characters; at most %3 can be typed back. Nothing "
                              "was saved.")
            .arg(name)
            .arg(text.size())
            .arg(maxLength);
    return {};
}

QString CellLengthRefusal(const QString &where, const QString &text, int capacity)
{
    if (text.size() <= capacity)
        return {};
    return QStringLiteral("%1 holds %2 characters (\"%3\"); its field keeps at most %4. "
                          "Nothing was saved.")
        .arg(where)
        .arg(text.size())
        .arg(text)
        .arg(capacity);
}
