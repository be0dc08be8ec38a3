#pragma once
// Passwords in Setings.str are kept scrambled: each byte is combined with a
// byte of a fixed 12-byte table and written as two upper-case hexadecimal
// digits. This only keeps a password from being read at a glance; the
// file's owner-only rights are what protect it. Files written with another
// table cannot be read back, so the table never changes.

#include <QByteArray>

#include <array>

// Byte k of the text (k from 1) is combined with table byte k mod 12.
QByteArray ScrambleText(const QByteArray &text);
// The inverse for texts of upper-case digits. Lower-case digits give wrong
// bytes without complaint and a final unpaired digit is ignored, so a
// hand-edited file never stops the program.
QByteArray UnscrambleText(const QByteArray &scrambled);
