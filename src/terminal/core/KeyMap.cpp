#include "terminal/core/KeyMap.h"

#include "common/core/Cp1251.h"

#include <QList>

namespace
{
bool isControl(char32_t c)
{
    return c < 0x20 || c == 0x7f;
}
} // namespace

QByteArray KeyCharacters(int key, Qt::KeyboardModifiers modifiers, const QString &text)
{
    const bool ctrl = modifiers.testFlag(Qt::ControlModifier);
    const bool alt = modifiers.testFlag(Qt::AltModifier);
    // Alt alone types nothing (its keys are commands); Ctrl+Alt is how some
    // keyboards reach their third level, which does type.
    if (alt && !ctrl)
        return {};

    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Ctrl+Enter types a line feed, as it does on the console's first home.
        return QByteArray(1, ctrl ? '\n' : '\r');
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return QByteArray(1, '\t');
    case Qt::Key_Escape:
        return QByteArray(1, '\x1b');
    case Qt::Key_Backspace:
        return QByteArray(1, ctrl ? '\x7f' : '\b');
    default:
        break;
    }

    if (ctrl && !alt) {
        if (key >= Qt::Key_A && key <= Qt::Key_Z)
            return QByteArray(1, char(key - Qt::Key_A + 1));
        switch (key) {
        case Qt::Key_At:
            return QByteArray(1, '\0');
        case Qt::Key_BracketLeft:
            return QByteArray(1, '\x1b');
        case Qt::Key_Backslash:
            return QByteArray(1, '\x1c');
        case Qt::Key_BracketRight:
            return QByteArray(1, '\x1d');
        case Qt::Key_AsciiCircum:
            return QByteArray(1, '\x1e');
        case Qt::Key_Underscore:
            return QByteArray(1, '\x1f');
        default:
            return {};
        }
    }

    // Control characters other than the ones above come from keys that type
    // nothing on the terminal (Delete gives 127 on some platforms).
    for (char32_t c : text.toUcs4())
        if (isControl(c))
            return {};
    if (text.isEmpty())
        return {};

    const QByteArray bytes = EncodeCp1251(text);
    // A character the code page lacks comes back as '?': such a key types
    // nothing rather than a question mark the operator did not type.
    if (bytes.size() != text.size())
        return {};
    for (qsizetype i = 0; i < bytes.size(); ++i)
        if (bytes[i] == '?' && text[i] != QLatin1Char('?'))
            return {};
    return bytes;
}
