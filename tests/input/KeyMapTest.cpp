// From a key event to the bytes it types.
#include "terminal/core/KeyMap.h"

#include <gtest/gtest.h>

namespace
{

TEST(KeyCharacters, Table)
{
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Qt::KeyboardModifiers alt = Qt::AltModifier;
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    // A row pairs what a key event carries with the bytes it must type; empty bytes mean that the
    // key types nothing.
    const struct {
        const char *name;
        // Where the text alone should decide, the key is the character's own code point, as for
        // the Cyrillic rows, or Key_unknown.
        int key;
        // Alt by itself suppresses typing, even for Enter, but Ctrl and Alt together do not,
        // because some keyboard layouts reach extra characters that way.
        Qt::KeyboardModifiers mods;
        // May be empty although bytes are expected. For Ctrl keys the result then matches the low
        // five bits of the key code: Z is 0x5A, which gives 0x1A, and [ is 0x5B, which gives 0x1B.
        QString text;
        // Characters beyond ASCII are expected in Windows-1251, so U+0416 becomes 0xC6 and the
        // euro sign 0x88; one that the code page lacks gives no bytes, not a substitute.
        QByteArray bytes;
    } cases[] = {
        {"letter", Qt::Key_A, none, "a", "a"},
        {"capital", Qt::Key_A, shift, "A", "A"},
        {"digit", Qt::Key_5, none, "5", "5"},
        {"dot", Qt::Key_Period, none, ".", "."},
        {"question mark", Qt::Key_Question, shift, "?", "?"},
        {"Cyrillic", 0x0416, none, QString(QChar(0x0416)), "\xc6"},
        {"Cyrillic yo", 0x0451, none, QString(QChar(0x0451)), "\xb8"},
        {"Enter", Qt::Key_Return, none, "\r", "\r"},
        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, "\r", "\r"},
        {"Ctrl+Enter is a line feed", Qt::Key_Return, ctrl, "\r", "\n"},
        {"Ctrl+keypad Enter", Qt::Key_Enter, ctrl | Qt::KeypadModifier, "\r", "\n"},
        {"Enter without text", Qt::Key_Return, none, "", "\r"},
        {"Tab", Qt::Key_Tab, none, "\t", "\t"},
        {"Shift+Tab", Qt::Key_Backtab, shift, "", "\t"},
        {"Escape", Qt::Key_Escape, none, "\x1b", "\x1b"},
        {"Backspace", Qt::Key_Backspace, none, "\b", "\b"},
        {"Ctrl+Backspace", Qt::Key_Backspace, ctrl, "", "\x7f"},
        {"Ctrl+C", Qt::Key_C, ctrl, "\x03", "\x03"},
        {"Ctrl+A without text", Qt::Key_A, ctrl, "", "\x01"},
        {"Ctrl+Z", Qt::Key_Z, ctrl | shift, "", "\x1a"},
        {"Ctrl+[", Qt::Key_BracketLeft, ctrl, "", "\x1b"},
        {"Ctrl+]", Qt::Key_BracketRight, ctrl, "", "\x1d"},
        {"Ctrl+1 types nothing", Qt::Key_1, ctrl, "", ""},
        {"Alt+B is a command", Qt::Key_B, alt, "b", ""},
        {"Alt+Enter", Qt::Key_Return, alt, "\r", ""},
        {"Ctrl+Alt reaches a third level", Qt::Key_E, ctrl | alt, QString(QChar(0x20AC)), "\x88"},
        {"Delete", Qt::Key_Delete, none, "\x7f", ""},
        {"arrow", Qt::Key_Left, none, "", ""},
        {"function key", Qt::Key_F1, none, "", ""},
        {"Shift alone", Qt::Key_Shift, shift, "", ""},
        {"not in the code page", Qt::Key_unknown, none, QString(QChar(0x4E00)), ""},
        {"outside the basic plane", Qt::Key_unknown, none, QString::fromUcs4(U"\U0001F600"), ""},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, so one run reports every failing row by its
    // name.
    for (const auto &k : cases)
        EXPECT_EQ(KeyCharacters(k.key, k.mods, k.text), k.bytes) << k.name;
}

} // namespace
