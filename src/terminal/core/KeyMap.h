#pragma once
// What a key gives the exchange. The terminal sends characters, not key
// codes: a key that gives no character (arrows, function keys, Delete, Alt
// combinations) sends nothing, and the exchange's code page is 1251.
//
// KeyCharacters maps a key event (its key code, modifiers and the text the
// platform produced for it) to the bytes typed; the widget passes the parts
// of its QKeyEvent so this stays free of widgets and can be tested alone.

#include <QByteArray>
#include <QString>

// The characters a key press types, in code page 1251: usually one byte,
// empty when the key types nothing or a character the code page lacks.
// Enter gives CR (13), Ctrl+Enter LF (10), Tab 9, Escape 27, Backspace 8, Ctrl+letter 1..26.
QByteArray KeyCharacters(int key, Qt::KeyboardModifiers modifiers, const QString &text);
