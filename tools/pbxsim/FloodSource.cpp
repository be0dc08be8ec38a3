/*
 * Generates a repeatable stream of text lines with an exact total size, followed by a marker line.
 * Each next() call builds lines until the block is full or the body is used up, hashing them as
 * they are added. The seed, record count, hash and remaining size carry over between calls, so one
 * object yields one stream.
 */
#include "FloodSource.h"

#include "FaultLines.h"

namespace
{
constexpr int MinLine = 72; // bytes with CR LF
constexpr int MaxLine = 82;
constexpr qsizetype BlockBytes = 64 * 1024;
} // namespace

FloodSource::FloodSource(qint64 bodyBytes) : m_total(bodyBytes), m_remaining(bodyBytes) {}

quint32 FloodSource::fnv1a(QByteArrayView bytes, quint32 hash)
{
    for (const char c : bytes) {
        hash ^= quint8(c);
        hash *= 16777619u;
    }
    return hash;
}

quint32 FloodSource::random()
{
    // The low bits of such a generator repeat after short cycles, so the lowest eight are dropped.
    m_seed = m_seed * 1664525u + 1013904223u;
    return m_seed >> 8;
}

QByteArray FloodSource::line(int length)
{
    // One call record, cut or padded to length bytes including CR LF.
    ++m_record;
    const quint32 r = random();
    const char *const kinds[] = {"CALL", "TRANSFER", "FORWARD", "CAMP-ON", "PICKUP"};
    QByteArray text = QByteArray::number(m_record % 100000).rightJustified(5, '0') + " " +
                      QByteArray::number(1 + r % 28).rightJustified(2, '0') + "-03-24 " +
                      QByteArray::number(r % 24).rightJustified(2, '0') + ":" +
                      QByteArray::number((r >> 5) % 60).rightJustified(2, '0') + ":" +
                      QByteArray::number((r >> 11) % 60).rightJustified(2, '0') + " " +
                      kinds[(r >> 3) % 5] + " EXT " + QByteArray::number(2000 + random() % 8000) +
                      " TRK " + QByteArray::number(random() % 120).rightJustified(3, '0') +
                      " DIAL " + QByteArray::number(random() % 100000000).rightJustified(8, '0') +
                      " DUR " + QByteArray::number(random() % 3600);
    // The record's random numbers are already drawn, so the other lines are the same with or
    // without faults.
    if (m_faultEvery > 0 && m_record % quint32(m_faultEvery) == 0)
        text = FaultLine(m_faults++);
    while (text.size() < length - 2)
        text += " CLEAR";
    text.truncate(length - 2);
    // Cutting " CLEAR" can leave a blank or an "E" at the end; replacing it keeps the length.
    while (text.endsWith(' ') || text.endsWith('E'))
        text[text.size() - 1] = '-';
    return text + "\r\n";
}

QByteArray FloodSource::next()
{
    if (m_markerSent)
        return {};
    QByteArray block;
    while (m_remaining > 0 && block.size() < BlockBytes) {
        int length;
        // The last two lines share what is left, so the total comes out exact: 83 bytes become 41
        // and 42.
        if (m_remaining > 2 * MaxLine)
            length = MinLine + int(random() % (MaxLine - MinLine + 1));
        else if (m_remaining > MaxLine)
            length = int(m_remaining / 2);
        else
            length = int(m_remaining);
        // A line needs two bytes for CR LF; a body of one byte is a lone LF.
        const QByteArray l = length >= 2 ? line(length) : QByteArray("\n");
        m_hash = fnv1a(l, m_hash);
        m_remaining -= l.size();
        block += l;
    }
    // After a full block the marker waits for the next call.
    if (m_remaining == 0 && block.size() < BlockBytes) {
        block += markerLine();
        m_markerSent = true;
    }
    return block;
}

QByteArray FloodSource::markerLine() const
{
    return "FLOOD END " + QByteArray::number(m_total) + " BYTES FNV1A " +
           QByteArray::number(m_hash, 16).toUpper().rightJustified(8, '0') + "\r\n";
}
