#pragma once
// Code page 1251 at the edge between bytes and widgets.
//
// The exchange, the capture files and every settings and data file speak
// single-byte code page 1251; the core keeps those bytes as they are and the
// widgets turn them into text only for showing and back when the operator
// types. The byte-to-character table is built once from the system's own
// converter (Qt's, or iconv when Qt has none for this code page), so every
// byte decodes to a character and encodes back to the same byte.

#include <QByteArray>
#include <QString>

// One character per byte; never fails.
QString DecodeCp1251(const QByteArray &bytes);
// One byte per character; a character the code page lacks becomes "?".
QByteArray EncodeCp1251(const QString &text);
// Which converter built the table ("Qt" or "iconv"), for diagnostics.
QString Cp1251ConverterName();
