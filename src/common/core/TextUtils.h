#pragma once
// Small text routines shared by every subsystem. Texts are single-byte
// (code page 1251) and kept as QByteArray.

#include <QByteArray>

// Keeps only 0-9, A-F and a-f.
QByteArray HexDigitsOnly(const QByteArray &text);
// Value of a text of hexadecimal digits (0-9, A-F, a-f); other characters
// are skipped. An empty text is 0.
quint32 HexToInt(const QByteArray &text);
// 0..99 as two decimal digits with a leading zero.
QByteArray TwoDigits(int n);
// Four dot-separated groups of 1-3 decimal digits, each at most 255.
bool IsIPv4Address(const QByteArray &text);
// Fields first .. first+number-1 of a record whose every field ends with sep.
QByteArray ExtractFields(const QByteArray &text, int first, int number, char sep);
