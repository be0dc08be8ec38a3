#include "common/core/LineTimes.h"

#include "common/core/ArchiveLayout.h"
#include "common/core/HugePages.h"
#include "common/core/LineBreaks.h"
#include "common/core/TextUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>

#include <unistd.h>

namespace
{

constexpr unsigned char AnchorByte = 0xFE;
constexpr unsigned char SealByte = 0xFD;
constexpr int MagicSize = int(sizeof(LineTimes::Magic)) - 1;
constexpr qint64 MaxLine = LineTimesDecoder::MaxLine;

// The anchor's check: CRC-16 of its nine 7-bit bytes, cut to 14 bits.
quint16 anchorCheck(const unsigned char *nine)
{
    return quint16(qChecksum(QByteArrayView(reinterpret_cast<const char *>(nine), 9)) & 0x3FFF);
}

// Line and time as nine 7-bit bytes, as an anchor carries them.
void putPlace(unsigned char *nine, qint64 line, qint32 ms)
{
    for (int k = 0; k < 5; ++k)
        nine[k] = (line >> (7 * (4 - k))) & 0x7F;
    for (int k = 0; k < 4; ++k)
        nine[5 + k] = (ms >> (7 * (3 - k))) & 0x7F;
}

// CRC-32 (the polynomial and value of zlib's crc32), eight bytes a step.
// Runs are a few dozen bytes, where zlib goes a byte at a time; the seal
// check was most of the time a reader spent on a record.
struct Crc32Tables {
    quint32 t[8][256];
    constexpr Crc32Tables() : t()
    {
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[0][i] = c;
        }
        for (int k = 1; k < 8; ++k)
            for (quint32 i = 0; i < 256; ++i)
                t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    }
};
constexpr Crc32Tables Crc32 = Crc32Tables();

} // namespace

quint32 LineTimes::crc32(quint32 crc, const unsigned char *p, qsizetype n)
{
    crc = ~crc;
    const auto &t = Crc32.t;
    for (; n >= 8; p += 8, n -= 8) {
        quint32 lo, hi;
        std::memcpy(&lo, p, 4);
        std::memcpy(&hi, p + 4, 4);
        lo = qFromLittleEndian(lo) ^ crc;
        hi = qFromLittleEndian(hi);
        crc = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
              t[3][hi & 0xFF] ^ t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
    }
    for (; n > 0; ++p, --n)
        crc = t[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

namespace
{

// The seal of the run bytes [run, run + n): a run that goes on from the one
// before is checked with where that one ended.
quint32 runCheck(const unsigned char *run, qsizetype n, qint64 lastLine, qint32 lastMs)
{
    quint32 crc = 0;
    if (n > 0 && run[0] != AnchorByte) {
        unsigned char place[9];
        putPlace(place, lastLine, lastMs);
        crc = LineTimes::crc32(crc, place, 9);
    }
    return LineTimes::crc32(crc, run, n) & 0x1FFFFF;
}

// Whether the record at path is of the first form.
bool isOldForm(const QString &path)
{
    QFile f(path);
    char head[MagicSize];
    return f.open(QIODevice::ReadOnly) && f.read(head, MagicSize) == MagicSize &&
           std::memcmp(head, LineTimes::OldMagic, MagicSize) == 0;
}

} // namespace

qint64 CountLineBreaks(const char *b, qint64 n)
{
    return CountLineBreaksBefore(b, n, n);
}

qint64 CountLineBreaksBefore(const char *b, qint64 n, qint64 end)
{
    end = std::clamp<qint64>(end, 0, n);
    qint64 count = std::count(b, b + end, '\n');
    for (const char *p = b, *stop = b + end; p < stop; ++p) {
        p = static_cast<const char *>(std::memchr(p, '\r', size_t(stop - p)));
        if (!p)
            break;
        if (LineBreakLength(b, n, p - b) == 1)
            ++count;
    }
    return count;
}

QString LineTimes::folder(const QString &programFolder, const QDate &d)
{
    return ArchiveLayout::timesFolder(programFolder, d);
}

QString LineTimes::fileName(const QDate &d)
{
    return ArchiveLayout::timesFileName(d);
}

QString LineTimes::path(const QString &programFolder, const QDate &d)
{
    return ArchiveLayout::timesPath(programFolder, d);
}

void LineTimes::appendDelta(QByteArray &out, qint32 d)
{
    if (d < 128) {
        out.append(char(d));
    } else if (d < 8320) {
        d -= 128;
        out.append(char(0x80 | (d >> 7)));
        out.append(char(d & 0x7F));
    } else {
        d -= 8320;
        out.append(char(0xC0 | (d >> 14)));
        out.append(char((d >> 7) & 0x7F));
        out.append(char(d & 0x7F));
    }
}

void LineTimes::appendAnchor(QByteArray &out, qint64 line, qint32 ms)
{
    unsigned char a[AnchorSize];
    a[0] = AnchorByte;
    putPlace(a + 1, line, ms);
    const quint16 check = anchorCheck(a + 1);
    a[10] = (check >> 7) & 0x7F;
    a[11] = check & 0x7F;
    out.append(reinterpret_cast<const char *>(a), AnchorSize);
}

void LineTimes::appendSeal(QByteArray &out, qsizetype runStart, qint64 lastLine, qint32 lastMs)
{
    const quint32 check =
        runCheck(reinterpret_cast<const unsigned char *>(out.constData()) + runStart,
                 out.size() - runStart, lastLine, lastMs);
    const char seal[SealSize] = {char(SealByte), char((check >> 14) & 0x7F),
                                 char((check >> 7) & 0x7F), char(check & 0x7F)};
    out.append(seal, SealSize);
}

QString LineTimes::text(qint32 ms)
{
    if (ms < 0 || ms >= DayMs)
        return {};
    // By hand: the gutter paints one for every line in view.
    const int parts[] = {ms / 3600000, ms / 60000 % 60, ms / 1000 % 60};
    QString out(12, QLatin1Char(':'));
    QChar *c = out.data();
    for (int k = 0; k < 3; ++k) {
        c[3 * k] = QLatin1Char(char('0' + parts[k] / 10));
        c[3 * k + 1] = QLatin1Char(char('0' + parts[k] % 10));
    }
    c[8] = QLatin1Char('.');
    c[9] = QLatin1Char(char('0' + ms % 1000 / 100));
    c[10] = QLatin1Char(char('0' + ms % 100 / 10));
    c[11] = QLatin1Char(char('0' + ms % 10));
    return out;
}

LineTimesDecoder::LineTimesDecoder(const char *data, qsizetype size)
    : p_(reinterpret_cast<const unsigned char *>(data)), size_(size)
{
    if (size_ >= MagicSize && std::memcmp(data, LineTimes::Magic, MagicSize) == 0)
        pos_ = MagicSize;
    else if (size_ >= MagicSize && std::memcmp(data, LineTimes::OldMagic, MagicSize) == 0)
        pos_ = size_; // the first form: its steps cannot be checked
}

LineTimesDecoder::LineTimesDecoder(const char *data, qsizetype size, Part)
    : p_(reinterpret_cast<const unsigned char *>(data)), size_(size)
{
}

bool LineTimesDecoder::anchorAt(const unsigned char *p, qsizetype size, qsizetype pos, qint64 &line,
                                qint32 &ms)
{
    if (pos + LineTimes::AnchorSize > size || p[pos] != AnchorByte)
        return false;
    const unsigned char *a = p + pos;
    for (int k = 1; k < LineTimes::AnchorSize; ++k)
        if (a[k] & 0x80)
            return false;
    if (((quint16(a[10]) << 7) | a[11]) != anchorCheck(a + 1))
        return false;
    qint64 l = 0;
    for (int k = 0; k < 5; ++k)
        l = (l << 7) | a[1 + k];
    qint64 t = 0;
    for (int k = 0; k < 4; ++k)
        t = (t << 7) | a[6 + k];
    if (t >= LineTimes::DayMs)
        return false;
    line = l;
    ms = qint32(t);
    return true;
}

// Damage at pos_: the stream is read again from the next anchor that holds.
void LineTimesDecoder::resync()
{
    synced_ = false;
    const qsizetype from = pos_;
    for (;;) {
        const void *hit = std::memchr(p_ + pos_, AnchorByte, size_t(size_ - pos_));
        pos_ = hit ? static_cast<const unsigned char *>(hit) - p_ : size_;
        qint64 l;
        qint32 t;
        if (pos_ >= size_ || anchorAt(p_, size_, pos_, l, t))
            break;
        ++pos_;
    }
    damaged_ += pos_ - from;
}

// Reads the next run whose seal holds into run_; false at the end.
bool LineTimesDecoder::nextRun()
{
    run_.clear();
    taken_ = 0;
    while (pos_ < size_) {
        const qsizetype start = pos_;
        qsizetype pos = pos_;
        qint64 first;
        qint32 ms;
        if (p_[pos] == AnchorByte) {
            if (!anchorAt(p_, size_, pos, first, ms)) {
                resync();
                continue;
            }
            run_.push_back(ms);
            pos += LineTimes::AnchorSize;
        } else if (synced_) {
            first = line_;
            ms = ms_;
        } else {
            resync();
            continue;
        }
        // The steps, read in a loop of their own.
        const unsigned char *p = p_;
        const qsizetype size = size_;
        while (pos < size) {
            const unsigned b = p[pos];
            qint32 d;
            int len;
            if (b < 0x80) {
                d = qint32(b);
                len = 1;
            } else if (b < 0xC0 && pos + 1 < size && p[pos + 1] < 0x80) {
                d = 128 + qint32((b & 0x3F) << 7 | p[pos + 1]);
                len = 2;
            } else if (b >= 0xC0 && b < 0xE0 && pos + 2 < size && p[pos + 1] < 0x80 &&
                       p[pos + 2] < 0x80) {
                d = 8320 + qint32((b & 0x1F) << 14 | p[pos + 1] << 7 | p[pos + 2]);
                len = 3;
            } else {
                break;
            }
            if (ms + d >= LineTimes::DayMs)
                break;
            ms += d;
            run_.push_back(ms);
            pos += len;
        }
        const unsigned char *seal = p + pos;
        const bool sealed = pos + LineTimes::SealSize <= size && seal[0] == SealByte &&
                            seal[1] < 0x80 && seal[2] < 0x80 && seal[3] < 0x80 && !run_.empty() &&
                            first + qint64(run_.size()) <= MaxLine + 1 &&
                            (quint32(seal[1]) << 14 | quint32(seal[2]) << 7 | seal[3]) ==
                                runCheck(p + start, pos - start, line_, ms_);
        if (!sealed) {
            // Damage within the run, a run cut short, or a seal that does
            // not hold: none of its lines is known.
            run_.clear();
            synced_ = false;
            pos_ = start + 1;
            ++damaged_;
            resync();
            continue;
        }
        pos_ = pos + LineTimes::SealSize;
        synced_ = true;
        runFirst_ = first;
        line_ = first + qint64(run_.size());
        ms_ = ms;
        return true;
    }
    return false;
}

bool LineTimesDecoder::next(qint64 &line, qint32 &ms)
{
    for (;;) {
        if (taken_ < run_.size()) {
            const size_t i = taken_++;
            line = runFirst_ + qint64(i);
            ms = run_[i];
            return true;
        }
        if (!nextRun())
            return false;
    }
}

namespace
{

// Each line's time plus one, 0 for a line without one, in memory taken
// zeroed from the system: only the pages of lines named are touched.
class TimesStore
{
public:
    // Each entry takes a byte at least: the record's size bounds the lines,
    // unless anchors lie far apart.
    TimesStore(qint64 lineLimit, qsizetype recordSize)
        : limit_(lineLimit), capacity_(std::clamp<qint64>(lineLimit, 0, recordSize)),
          v_(static_cast<qint32 *>(
                 std::calloc(size_t(std::max<qint64>(capacity_, 1)), sizeof(qint32))),
             std::free)
    {
        if (!v_)
            throw std::bad_alloc();
        AdviseHugePages(v_.get(), size_t(capacity_) * sizeof(qint32));
    }

    void set(qint64 line, qint32 ms)
    {
        if (line >= limit_)
            return;
        if (line >= capacity_) {
            // Anchors far apart: more room, zeroed as calloc's.
            const qint64 to = std::min(limit_, std::max(line + 1, capacity_ * 2));
            auto *w = static_cast<qint32 *>(std::realloc(v_.get(), size_t(to) * sizeof(qint32)));
            if (!w)
                throw std::bad_alloc();
            (void)v_.release();
            v_.reset(w);
            std::memset(w + capacity_, 0, size_t(to - capacity_) * sizeof(qint32));
            capacity_ = to;
        }
        v_.get()[line] = ms + 1;
        end_ = std::max(end_, line + 1);
    }

    qint32 at(qint64 line) const
    {
        return line >= 0 && line < end_ ? v_.get()[line] - 1 : LineTimes::None;
    }
    qint64 end() const { return end_; } // one past the last line named
    const qint32 *data() const { return v_.get(); }
    qint32 *release() { return v_.release(); }

private:
    qint64 limit_;
    qint64 capacity_;
    std::unique_ptr<qint32, void (*)(void *)> v_;
    qint64 end_ = 0;
};

} // namespace

LineTimesTable LineTimesTable::fromBytes(const QByteArray &record, qint64 lineLimit)
{
    return fromBytesSeeing(record, lineLimit, [](qint64) {});
}

LineTimesTable LineTimesTable::fromBytesSeeing(const QByteArray &record, qint64 lineLimit,
                                               const std::function<void(qint64)> &seen)
{
    LineTimesTable t;
    LineTimesDecoder dec(record);
    TimesStore store(lineLimit, record.size());
    dec.forEach([&](qint64 line, qint32 ms) {
        if (line >= lineLimit)
            seen(line);
        store.set(line, ms);
    });
    if (store.end() > 0) {
        t.size_ = store.end();
        t.ms_ = std::shared_ptr<qint32>(store.release(), std::free);
    }
    return t;
}

namespace
{

const QString TooLarge = QStringLiteral("larger than a record of the day's capture files can be; "
                                        "its lines are shown without times");
const QString TooFar = QStringLiteral("names lines the day's capture file cannot hold; "
                                      "those are shown without times");

// The record's lines as the table holds them, and whether it named a line
// from `impossible` on.
LineTimesTable decodeBounded(const QByteArray &record, qint64 lineLimit, qint64 impossible,
                             bool &beyond)
{
    return LineTimesTable::fromBytesSeeing(record, lineLimit, [&](qint64 line) {
        if (line >= impossible)
            beyond = true;
    });
}

} // namespace

LineTimes::Bounds LineTimes::boundsOf(const QString &programFolder, const QDate &date)
{
    Bounds b;
    const QFileInfo cap(ArchiveLayout::capturePath(programFolder, date));
    b.lines = (cap.isFile() ? cap.size() : 0) + 1;
    // Every file of the day (a kept copy holds lines the record named too).
    qint64 day = 0;
    const QString base = ArchiveLayout::captureFileName(date).section(QLatin1Char('.'), 0, 0);
    const QFileInfoList files =
        QDir(ArchiveLayout::captureFolder(programFolder, date))
            .entryInfoList({base + QStringLiteral(".*")}, QDir::Files | QDir::Hidden);
    for (const QFileInfo &f : files)
        day += f.size();
    b.bytes = MagicSize + 2 * (AnchorSize + SealSize) * (day + 1);
    return b;
}

void LineTimes::tellOnce(const QString &recordPath, const QString &why)
{
    static QMutex mutex;
    static QSet<QString> told;
    QMutexLocker lock(&mutex);
    const QString key = recordPath + QLatin1Char('\n') + why;
    if (told.contains(key))
        return;
    told.insert(key);
    std::fprintf(stderr, "vexapbx: %s: %s\n", qPrintable(recordPath), qPrintable(why));
}

QByteArray LineTimes::readRecord(const QString &programFolder, const QDate &date)
{
    QFile f(path(programFolder, date));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // The size first, then the day's files: a day still being written only
    // grows its bounds.
    if (f.size() > boundsOf(programFolder, date).bytes) {
        tellOnce(f.fileName(), TooLarge);
        return {};
    }
    return f.readAll();
}

LineTimesTable LineTimesTable::load(const QString &programFolder, const QDate &date,
                                    qint64 lineLimit, QString *error)
{
    QFile f(LineTimes::path(programFolder, date));
    if (!f.exists())
        return {};
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.fileName() + QStringLiteral(": ") + f.errorString();
        return {};
    }
    const qint64 size = f.size();
    if (size == 0)
        return {};
    const LineTimes::Bounds bounds = LineTimes::boundsOf(programFolder, date);
    if (size > bounds.bytes) {
        LineTimes::tellOnce(f.fileName(), TooLarge);
        return {};
    }
    lineLimit = std::min(lineLimit, bounds.lines);
    bool beyond = false;
    LineTimesTable t;
    // Read where it lies: no copy of the record.
    if (uchar *map = f.map(0, size)) {
        t = decodeBounded(
            QByteArray::fromRawData(reinterpret_cast<const char *>(map), qsizetype(size)),
            lineLimit, bounds.lines, beyond);
        f.unmap(map);
    } else {
        t = decodeBounded(f.readAll(), lineLimit, bounds.lines, beyond);
    }
    if (beyond)
        LineTimes::tellOnce(f.fileName(), TooFar);
    return t;
}

namespace
{

// Over times held plus one, as the table and the store hold them.
qint64 FirstAtOrAfter(const qint32 *v, qint64 end, qint32 ms, qint64 from)
{
    for (qint64 i = std::max<qint64>(from, 0); i < end; ++i)
        if (v[i] - 1 >= ms)
            return i;
    return -1;
}

} // namespace

qint64 LineTimesTable::firstAtOrAfter(qint32 ms, qint64 from) const
{
    return FirstAtOrAfter(ms_.get(), size_, ms, from);
}

struct LineTimesOnDemand::State {
    State(QByteArray r, qint64 lineLimit) : record(std::move(r)), store(lineLimit, record.size())
    {
        // The parts: every anchor whose check holds, found as the reader
        // finds them; the first form has none.
        const auto *p = reinterpret_cast<const unsigned char *>(record.constData());
        const qsizetype size = record.size();
        const int magic = int(sizeof(LineTimes::OldMagic)) - 1;
        if (size >= magic && std::memcmp(p, LineTimes::OldMagic, size_t(magic)) == 0)
            return;
        for (qsizetype pos = 0; pos < size; ++pos) {
            const void *hit = std::memchr(p + pos, AnchorByte, size_t(size - pos));
            if (!hit)
                break;
            pos = static_cast<const unsigned char *>(hit) - p;
            qint64 line;
            qint32 ms;
            if (LineTimesDecoder::anchorAt(p, size, pos, line, ms)) {
                starts.push_back(pos);
                firstLines.push_back(line);
            }
        }
        // From the last part back: the lowest line any part from there on
        // can name, so the parts a line needs are found by halving.
        lowestFrom = firstLines;
        for (qsizetype k = qsizetype(lowestFrom.size()) - 2; k >= 0; --k)
            lowestFrom[size_t(k)] = std::min(lowestFrom[size_t(k)], lowestFrom[size_t(k) + 1]);
    }

    QByteArray record;
    TimesStore store;
    std::vector<qsizetype> starts;  // where each part begins
    std::vector<qint64> firstLines; // its anchor's line
    std::vector<qint64> lowestFrom; // non-decreasing
    qsizetype read = 0;             // parts read
};

LineTimesOnDemand::LineTimesOnDemand(QByteArray record, qint64 lineLimit)
    : s_(std::make_shared<State>(std::move(record), lineLimit))
{
}

void LineTimesOnDemand::readUpTo(qsizetype part) const
{
    State &s = *s_;
    const qsizetype parts = qsizetype(s.starts.size());
    const qsizetype last = std::min(part, parts - 1);
    if (s.read > last)
        return;
    // The parts not read yet up to `last`, in one pass: a reader reads each
    // of them from its anchor on anyway.
    const qsizetype from = s.starts[size_t(s.read)];
    const qsizetype to = last + 1 < parts ? s.starts[size_t(last) + 1] : s.record.size();
    LineTimesDecoder dec(s.record.constData() + from, to - from, LineTimesDecoder::Part{});
    dec.forEach([&](qint64 line, qint32 ms) { s.store.set(line, ms); });
    s.read = last + 1;
}

qint32 LineTimesOnDemand::at(qint64 line) const
{
    if (!s_ || line < 0)
        return LineTimes::None;
    // The last part whose anchor, or that of a part after it, is at or
    // before the line: the parts after it name only later lines.
    const auto &low = s_->lowestFrom;
    const qsizetype last =
        qsizetype(std::upper_bound(low.begin(), low.end(), line) - low.begin()) - 1;
    if (last < 0)
        return LineTimes::None;
    readUpTo(last);
    return s_->store.at(line);
}

bool LineTimesOnDemand::isEmpty() const
{
    if (!s_)
        return true;
    readUpTo(parts());
    return s_->store.end() == 0;
}

qint64 LineTimesOnDemand::firstAtOrAfter(qint32 ms, qint64 from) const
{
    if (!s_)
        return -1;
    readUpTo(parts());
    return FirstAtOrAfter(s_->store.data(), s_->store.end(), ms, from);
}

qsizetype LineTimesOnDemand::partsRead() const
{
    return s_ ? s_->read : 0;
}

qsizetype LineTimesOnDemand::parts() const
{
    return s_ ? qsizetype(s_->starts.size()) : 0;
}

std::optional<QTime> LineTimeOf(const QString &programFolder, const QDate &date, qint64 line)
{
    if (line < 0 || line >= LineTimes::boundsOf(programFolder, date).lines)
        return std::nullopt;
    const QByteArray bytes = LineTimes::readRecord(programFolder, date);
    LineTimesDecoder dec(bytes);
    qint64 l;
    qint32 ms;
    qint32 found = LineTimes::None;
    while (dec.next(l, ms))
        if (l == line)
            found = ms;
    if (found == LineTimes::None)
        return std::nullopt;
    return QTime::fromMSecsSinceStartOfDay(found);
}

QString LineTimesWriter::open(const QString &path, qint64 captureLines)
{
    close();
    next_ = captureLines;
    prev_ = LineTimes::None;
    std::error_code ec;
    const std::filesystem::path p(path.toStdString());
    std::filesystem::create_directories(p.parent_path(), ec);
    if (ec)
        return QString::fromStdString(p.parent_path().string()) + QStringLiteral(": ") +
               QString::fromLocal8Bit(ec.message().c_str());
    file_.setFileName(path);
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return path + QStringLiteral(": ") + file_.errorString();
    if (isOldForm(path)) {
        // The first form's times cannot be checked and read as none, so the
        // day's record starts over from here.
        if (::ftruncate(file_.handle(), 0) != 0)
            return path + QStringLiteral(": ") + QString::fromLocal8Bit(strerror(errno));
    }
    if (file_.size() == 0) {
        out_ = QByteArray(LineTimes::Magic, MagicSize);
        return append(nullptr, 0);
    }
    return {};
}

void LineTimesWriter::close()
{
    file_.close();
    prev_ = LineTimes::None;
}

void LineTimesWriter::skip(qint64 count)
{
    if (count <= 0)
        return;
    next_ += count;
    prev_ = LineTimes::None;
}

QString LineTimesWriter::append(const qint32 *ms, qsizetype count)
{
    if (!file_.isOpen()) {
        skip(count);
        return {};
    }
    // The run this append makes, and where the run before it ended.
    qsizetype runStart = out_.size();
    qint64 runLine = next_;
    qint32 runMs = prev_;
    for (qsizetype i = 0; i < count; ++i) {
        if (ms[i] < 0 || ms[i] >= LineTimes::DayMs) {
            skip(1); // not a time of this day: the line goes without one
            continue;
        }
        const qint32 t = ms[i];
        if (prev_ == LineTimes::None || t < prev_ || t - prev_ > LineTimes::MaxDeltaMs ||
            sinceAnchor_ >= LineTimes::AnchorEvery) {
            // An anchor begins a run of its own.
            if (out_.size() > runStart)
                LineTimes::appendSeal(out_, runStart, runLine, runMs);
            runStart = out_.size();
            LineTimes::appendAnchor(out_, next_, t);
            sinceAnchor_ = 0;
        } else {
            LineTimes::appendDelta(out_, t - prev_);
            ++sinceAnchor_;
        }
        prev_ = t;
        ++next_;
    }
    if (out_.size() > runStart)
        LineTimes::appendSeal(out_, runStart, runLine, runMs);
    // Straight to the file descriptor, as the capture file is written.
    const int fd = file_.handle();
    const char *p = out_.constData();
    qsizetype left = out_.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            out_.resize(0);
            // Whatever part of the write landed is followed by an anchor.
            prev_ = LineTimes::None;
            return file_.fileName() + QStringLiteral(": ") +
                   QString::fromLocal8Bit(strerror(errno));
        }
        p += n;
        left -= n;
    }
    out_.resize(0);
    return {};
}
