/*
 * Keeps a 64 KiB byte image that is filled in layers, each overwriting the one before: the
 * constructor lays a background pattern and then the routing tables, and loadCos() and loadDump()
 * write over these when called. Dump text goes out through dumpLine() and comes back through
 * parseDumpLine(), which share one column layout and must change together. Addresses are cut to 16
 * bits, so runs wrap from FFFF to 0000.
 */
#include "ExchangeMemory.h"

#include "RoutingTables.h"
#include "common/core/TextUtils.h"

#include <QFile>

namespace
{

const char HexDigits[] = "0123456789ABCDEF";

} // namespace

ExchangeMemory::ExchangeMemory()
{
    // Must come first: the pattern covers every byte and would wipe the tables.
    seedBackground();
    seedRoutingTables();
}

void ExchangeMemory::seedBackground()
{
    // A fixed, varied pattern: dumps look like real memory and tests can
    // predict every byte that nothing else has written.
    for (int a = 0; a < Size; ++a)
        m_bytes[a] = quint8((a * 31) ^ (a >> 8) ^ 0x5A);
}

void ExchangeMemory::seedRoutingTables()
{
    RoutingTables::seed(*this);
}

QByteArray ExchangeMemory::dumpLine(quint16 address) const
{
    QByteArray line(69, ' ');
    for (int i = 0; i < 4; ++i)
        line[1 + i] = HexDigits[(address >> (12 - 4 * i)) & 0xF];
    for (int i = 0; i < BytesPerLine; ++i) {
        const quint8 b = m_bytes[quint16(address + i)];
        line[7 + 4 * i] = HexDigits[b >> 4];
        line[8 + 4 * i] = HexDigits[b & 0xF];
    }
    return line;
}

// The blanks between digits are not checked. On failure *bytes may be partly filled while *address
// is untouched, so use them only after true.
bool ExchangeMemory::parseDumpLine(QByteArrayView line, quint16 *address,
                                   std::array<quint8, BytesPerLine> *bytes)
{
    // The last digit read is at index 8 + 4 * 15 = 68; anything beyond is ignored.
    if (line.size() < 69)
        return false;
    int a = 0;
    for (int i = 1; i <= 4; ++i) {
        const int v = HexDigitValue(line[i]);
        if (v < 0)
            return false;
        a = a * 16 + v;
    }
    for (int i = 0; i < BytesPerLine; ++i) {
        const int hi = HexDigitValue(line[7 + 4 * i]);
        const int lo = HexDigitValue(line[8 + 4 * i]);
        if (hi < 0 || lo < 0)
            return false;
        (*bytes)[i] = quint8(hi * 16 + lo);
    }
    *address = quint16(a);
    return true;
}

quint8 ExchangeMemory::seedCos(int extension)
{
    // Extension 1234: 1234 % 7 + 1 = 3 and 1234 % 5 + 1 = 5, giving 0x35.
    return quint8(((extension % 7 + 1) << 4) | (extension % 5 + 1));
}

quint8 ExchangeMemory::seedCallMode(int extension)
{
    return extension % 3 == 0 ? 0x11 : 0x19;
}

bool ExchangeMemory::loadCos(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = path + ": " + file.errorString();
        return false;
    }
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        const qsizetype tab = line.indexOf('\t');
        if (tab < 1)
            continue;
        bool extOk = false, addrOk = false;
        const int extension = line.left(tab).toInt(&extOk, 10);
        const uint address = line.mid(tab + 1, 4).toUInt(&addrOk, 16);
        if (!extOk || !addrOk || extension < 0 || address < CosBase || address > 0xFFFF)
            continue;
        // Address 3534 gives SID 1334, so status lies at E25D and call mode at 4D34.
        const quint16 sid = quint16(address - CosBase);
        // A repeated extension keeps its last SID; cells seeded for the earlier one stay.
        m_sidOfExtension.insert(extension, sid);
        setByte(quint16(CosBase + sid), seedCos(extension));
        setByte(quint16(StatusBase + sid), StatusInService);
        setByte(quint16(CallModeBase + sid), seedCallMode(extension));
    }
    return true;
}

int ExchangeMemory::loadDump(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = path + ": " + file.errorString();
        return -1;
    }
    int used = 0;
    while (!file.atEnd()) {
        QByteArray line = file.readLine();
        // Only line ends are cut, since trimming the leading blank would shift every column.
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        quint16 address;
        std::array<quint8, BytesPerLine> bytes;
        if (!parseDumpLine(line, &address, &bytes))
            continue;
        // Where dump lines overlap, the later one wins.
        for (int i = 0; i < BytesPerLine; ++i)
            setByte(quint16(address + i), bytes[i]);
        ++used;
    }
    return used;
}

bool ExchangeMemory::findExtension(int extension, quint16 *sid) const
{
    const auto it = m_sidOfExtension.constFind(extension);
    if (it == m_sidOfExtension.constEnd())
        return false;
    *sid = it.value();
    return true;
}
