#pragma once
// Bulk traffic for throughput measurements: exchange-like call records of 72
// to 82 bytes each (CR LF included), exactly bodyBytes bytes in all, then
// one marker line
//     FLOOD END <bodyBytes> BYTES FNV1A <8 hex digits>
// whose checksum is the 32-bit FNV-1a hash of the body bytes. A reader that
// counts the bytes before the marker line and hashes them knows that every
// byte arrived, unchanged and in order. The body never contains "**RC", a
// line ending in "E0" or a line ending in "?".

#include <QByteArray>

class FloodSource
{
public:
    explicit FloodSource(qint64 bodyBytes);
    // Every nth line of the body is a fault report (FaultLine) instead of a
    // call record, padded or cut to the record's length; 0: none.
    void setFaultEvery(int n) { m_faultEvery = n; }

    // The next block of at most about 64 KiB; the marker line comes last,
    // then an empty array.
    QByteArray next();

    qint64 bodyBytes() const { return m_total; }
    bool finished() const { return m_markerSent; }
    // Valid once the body has been generated.
    quint32 checksum() const { return m_hash; }
    QByteArray markerLine() const;

    static quint32 fnv1a(QByteArrayView bytes, quint32 hash = 2166136261u);

private:
    QByteArray line(int length);
    quint32 random();

    qint64 m_total;
    qint64 m_remaining;
    quint32 m_hash = 2166136261u;
    quint32 m_seed = 20240305;
    quint32 m_record = 0;
    bool m_markerSent = false;
    int m_faultEvery = 0;
    quint64 m_faults = 0;
};
