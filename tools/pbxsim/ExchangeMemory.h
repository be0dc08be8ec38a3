#pragma once
// The exchange's 64 KiB data memory as the maintenance port shows it.
//
// Every byte has a plausible value from start-up: a fixed background pattern,
// empty routing tables, and the per-extension cells of the extensions named in
// a cos.dat file (class of service at 2200 + SID, status at CF29 + SID, call
// mode at 3A00 + SID). Dump files in the console's table-file layout can be
// loaded over it, so a demonstration can start from tables read earlier.
//
// A dump line shows 16 bytes from any start address; positions count from 1:
// 1 blank, 2-5 the address in upper-case hexadecimal, 6-7 blanks, then the
// 16 bytes as two hexadecimal digits each at 8, 12, ..., 68, separated by two
// blanks. The line is 69 characters long and carries no line end.

#include <QByteArray>
#include <QMap>
#include <QString>

#include <array>
#include <cstdint>

class ExchangeMemory
{
public:
    static constexpr int Size = 0x10000;
    static constexpr int BytesPerLine = 16;
    static constexpr quint16 CosBase = 0x2200;
    static constexpr quint16 StatusBase = 0xCF29;
    static constexpr quint16 CallModeBase = 0x3A00;

    // Status cell values written by force ext nr N oos. / ins.
    static constexpr quint8 StatusInService = 0x01;
    static constexpr quint8 StatusOutOfService = 0x80;

    ExchangeMemory();

    quint8 byte(quint16 address) const { return m_bytes[address]; }
    void setByte(quint16 address, quint8 value) { m_bytes[address] = value; }

    // One dump line of the 16 bytes from address on (wrapping past FFFF).
    QByteArray dumpLine(quint16 address) const;

    // Reads a cos.dat file: "EXT<TAB>ADDR" lines; lines that do not hold a
    // decimal extension and a hexadecimal address are skipped. Seeds the
    // three cells of every extension. False with error set when the file
    // cannot be read.
    bool loadCos(const QString &path, QString *error);

    // Writes the bytes of every dump line of a text file into memory (the
    // layout above; shorter or malformed lines are skipped). Returns the
    // number of lines used, or -1 when the file cannot be read.
    int loadDump(const QString &path, QString *error);

    // Station index of an extension, when a cos.dat named it.
    bool findExtension(int extension, quint16 *sid) const;
    int extensionCount() const { return int(m_sidOfExtension.size()); }

    // Class-of-service value seeded for a station: two hexadecimal digits,
    // the non-displayable class then the displayable one.
    static quint8 seedCos(int extension);
    static quint8 seedCallMode(int extension);

    // Parses one dump line; true when it carries an address and 16 bytes.
    static bool parseDumpLine(QByteArrayView line, quint16 *address,
                              std::array<quint8, BytesPerLine> *bytes);

private:
    void seedBackground();
    void seedRoutingTables();

    std::array<quint8, Size> m_bytes{};
    QMap<int, quint16> m_sidOfExtension;
};
