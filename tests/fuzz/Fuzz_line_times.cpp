// A day's times record as the viewers read it, whatever is on the disk: no
// time outside the day, no table larger
// than the capture it belongs to, the table agreeing with the entries read
// one by one (the later time of a line wins) and with the reading on demand,
// a record made of the input's
// bytes as times reading back exactly, and that record damaged by the input
// giving each line its own time or none.
#include "common/core/LineBreaks.h"
#include "common/core/LineTimes.h"

#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const qint64 limit = qint64(size % 4096);
    const LineTimesTable table = LineTimesTable::fromBytes(bytes, limit);
    if (table.size() > limit)
        abort();
    std::map<qint64, qint32> plain;
    LineTimesDecoder dec(bytes);
    qint64 line;
    qint32 ms;
    while (dec.next(line, ms)) {
        if (ms < 0 || ms >= LineTimes::DayMs || line < 0)
            abort();
        if (line < limit)
            plain[line] = ms;
    }
    for (qint64 i = 0; i < table.size(); ++i) {
        const auto it = plain.find(i);
        if (table.at(i) != (it == plain.end() ? LineTimes::None : it->second))
            abort();
    }
    for (const auto &[l, t] : plain)
        if (table.at(l) != t)
            abort();
    // Read on demand (as the archive window reads it), lines asked for in
    // an order the input gives, then all of them: the same table.
    const LineTimesOnDemand lazy(bytes, limit);
    for (size_t k = 0; k < std::min<size_t>(size, 48); ++k) {
        const qint64 l = qint64((data[k] * 131u + k * 17u) % quint32(limit + 16)) - 8;
        if (lazy.at(l) != table.at(l))
            abort();
    }
    for (qint64 i = -1; i < limit + 8; ++i)
        if (lazy.at(i) != table.at(i))
            abort();
    if (lazy.isEmpty() != table.isEmpty() ||
        LineTimesOnDemand(bytes, limit).firstAtOrAfter(qint32(size * 7919 % LineTimes::DayMs)) !=
            table.firstAtOrAfter(qint32(size * 7919 % LineTimes::DayMs)))
        abort();

    // The input as a series of times (three bytes a step), going forward and
    // now and then back (the clock set back), written and read back.
    static QTemporaryDir dir;
    const QString path = dir.filePath("fuzz.TIM");
    QFile::remove(path);
    std::vector<qint32> series;
    qint32 t = 0;
    for (size_t i = 0; i + 3 <= size && series.size() < 2000; i += 3) {
        const qint32 step = qint32((data[i] << 16 | data[i + 1] << 8 | data[i + 2]) % 700000);
        if ((data[i] & 6) == 6)
            t = std::max(0, t - step % 4000000);
        else
            t = std::min(LineTimes::DayMs - 1, t + (data[i] & 1 ? step : step % 200));
        series.push_back(t);
    }
    {
        LineTimesWriter w;
        if (!w.open(path, 0).isEmpty())
            abort();
        for (size_t at = 0; at < series.size(); at += 5)
            w.append(series.data() + at, qsizetype(std::min<size_t>(5, series.size() - at)));
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        abort();
    QByteArray record = f.readAll();
    const LineTimesTable back = LineTimesTable::fromBytes(record, qint64(series.size()));
    for (size_t i = 0; i < series.size(); ++i)
        if (back.at(qint64(i)) != series[i])
            abort();
    // The same record damaged by the input's first bytes (one replaced, one
    // put in, one taken out): nothing past the series, and every line its own
    // time or none.
    if (size >= 6 && !record.isEmpty()) {
        record[qsizetype(data[0] * 131 % record.size())] = char(data[1]);
        record.insert(qsizetype(data[2] * 257 % record.size()), char(data[3]));
        record.remove(qsizetype(data[4] * 263 % record.size()), data[5] % 3);
        const LineTimesTable hurt = LineTimesTable::fromBytes(record, qint64(series.size()));
        if (hurt.size() > qint64(series.size()))
            abort();
        for (qint64 i = 0; i < hurt.size(); ++i)
            if (hurt.at(i) != LineTimes::None && hurt.at(i) != series[size_t(i)])
                abort();
    }
    return 0;
}
