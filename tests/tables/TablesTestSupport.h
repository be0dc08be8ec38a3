#pragma once
// Dump lines and table files for the tables tests, built from the same
// fixture the simulated exchange holds.

#include "TablesFixture.h"
#include "TestFiles.h"
#include "tables/core/TableCatalogue.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>

namespace TablesTest
{

// One dump line in the exchange's form (69 characters).
inline QByteArray DumpLine(quint16 address, const QByteArray &sixteen)
{
    QByteArray line(69, ' ');
    const QByteArray a = QByteArray::number(address, 16).toUpper().rightJustified(4, '0');
    for (int i = 0; i < 4; ++i)
        line[1 + i] = a[i];
    for (int i = 0; i < 16; ++i) {
        const QByteArray h = QByteArray::number(i < sixteen.size() ? quint8(sixteen.at(i)) : 0, 16)
                                 .toUpper()
                                 .rightJustified(2, '0');
        line[7 + 4 * i] = h[0];
        line[8 + 4 * i] = h[1];
    }
    return line;
}

// Table index's dump lines holding bytes (the fixture's when empty).
inline QList<QByteArray> DumpLines(int index, QByteArray bytes = {})
{
    const TableInfo &t = TableCatalogue::Info(index);
    if (bytes.isEmpty())
        bytes = TablesFixture::Bytes(index);
    QList<QByteArray> lines;
    for (int k = 0; k < t.lines; ++k)
        lines << DumpLine(quint16(t.firstAddress + 16 * k), bytes.mid(16 * k, 16));
    return lines;
}

inline QByteArray Joined(const QList<QByteArray> &lines)
{
    QByteArray text;
    for (const QByteArray &l : lines)
        text += l + "\r\n";
    return text;
}

} // namespace TablesTest
