#pragma once
// Small text routines shared by every subsystem. Texts are single-byte
// (code page 1251) and kept as QByteArray.

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// Keeps only 0-9, A-F and a-f.
QByteArray HexDigitsOnly(const QByteArray &text);
// The value of one hexadecimal digit (0-9, A-F, a-f); -1 for any other byte.
int HexDigitValue(char c);
// Value of a text of hexadecimal digits (0-9, A-F, a-f); other characters
// are skipped. An empty text is 0. When ok is given it tells whether the text
// was a hexadecimal number as it stands: at least one digit, nothing else, and
// no more than fits in 32 bits. Callers that must refuse such a text (the
// operator typed "12x") check ok.
quint32 HexToInt(const QByteArray &text, bool *ok = nullptr);
// 0..99 as two decimal digits with a leading zero (other numbers in plain
// decimal).
QByteArray TwoDigits(int n);
// Four dot-separated groups of 1-3 decimal digits, each at most 255.
bool IsIPv4Address(const QByteArray &text);
// The address such a text names, its groups read as decimal: "010.0.0.1" is
// 10.0.0.1, never the octal 8.0.0.1 a socket library's parser would make of
// it. Nothing when IsIPv4Address refuses the text.
std::optional<quint32> DecimalIPv4(const QByteArray &text);
// A port typed as decimal digits only, 1 to 65535; nothing for any other
// text ("", "xyz", "1F", "0", "70000", " 23").
std::optional<quint16> DecimalPort(const QByteArray &text);
// The lines of a text file: split at LF, one CR before it dropped; a final
// line end gives no extra empty line.
QList<QByteArray> TextFileLines(const QByteArray &text);
// Fields first .. first+number-1 of a record whose every field ends with sep.
QByteArray ExtractFields(const QByteArray &text, int first, int number, char sep);
// One field of a CSV line: as it stands, or in double quotes (inner quotes
// doubled) when it holds a comma, a quote or a line end.
QString CsvField(const QString &field);
