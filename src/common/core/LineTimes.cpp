#include "common/core/LineTimes.h"

#include "common/core/ArchiveLayout.h"
#include "common/core/LineBreaks.h"
#include "common/core/TextUtils.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <unistd.h>

namespace
{

constexpr unsigned char AnchorByte = 0xFE;
constexpr int MagicSize = int(sizeof(LineTimes::Magic)) - 1;
constexpr qint64 MaxLine = LineTimesDecoder::MaxLine;

// The anchor's check: CRC-16 of its nine 7-bit bytes, cut to 14 bits.
quint16 anchorCheck(const unsigned char *nine)
{
    return quint16(qChecksum(QByteArrayView(reinterpret_cast<const char *>(nine), 9)) & 0x3FFF);
}

} // namespace

qint64 CountLineBreaks(const char *b, qint64 n)
{
    qint64 count = std::count(b, b + n, '\n');
    for (const char *p = b, *end = b + n; p < end; ++p) {
        p = static_cast<const char *>(std::memchr(p, '\r', size_t(end - p)));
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
    for (int k = 0; k < 5; ++k)
        a[1 + k] = (line >> (7 * (4 - k))) & 0x7F;
    for (int k = 0; k < 4; ++k)
        a[6 + k] = (ms >> (7 * (3 - k))) & 0x7F;
    const quint16 check = anchorCheck(a + 1);
    a[10] = (check >> 7) & 0x7F;
    a[11] = check & 0x7F;
    out.append(reinterpret_cast<const char *>(a), AnchorSize);
}

QString LineTimes::text(qint32 ms)
{
    if (ms < 0)
        return {};
    return QTime::fromMSecsSinceStartOfDay(ms).toString(QStringLiteral("HH:mm:ss.zzz"));
}

LineTimesDecoder::LineTimesDecoder(const char *data, qsizetype size)
    : p_(reinterpret_cast<const unsigned char *>(data)), size_(size)
{
    if (size_ >= MagicSize && std::memcmp(data, LineTimes::Magic, MagicSize) == 0)
        pos_ = MagicSize;
}

bool LineTimesDecoder::anchorAt(qsizetype pos, qint64 &line, qint32 &ms) const
{
    if (pos + LineTimes::AnchorSize > size_ || p_[pos] != AnchorByte)
        return false;
    const unsigned char *a = p_ + pos;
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
        if (pos_ >= size_ || anchorAt(pos_, l, t))
            break;
        ++pos_;
    }
    damaged_ += pos_ - from;
}

bool LineTimesDecoder::next(qint64 &line, qint32 &ms)
{
    while (pos_ < size_) {
        const unsigned b = p_[pos_];
        if (b == AnchorByte) {
            if (!anchorAt(pos_, line_, ms_)) {
                resync();
                continue;
            }
            pos_ += LineTimes::AnchorSize;
            synced_ = true;
            line = line_++;
            ms = ms_;
            return true;
        }
        if (!synced_) {
            resync();
            continue;
        }
        int len = 0;
        qint32 d = 0;
        if (b < 0x80) {
            len = 1;
            d = qint32(b);
        } else if (b < 0xC0) {
            len = 2;
            d = 128;
        } else if (b < 0xE0) {
            len = 3;
            d = 8320;
        } else {
            resync();
            continue;
        }
        if (pos_ + len > size_) {
            resync(); // a torn last entry
            continue;
        }
        bool whole = true;
        qint32 v = len == 2 ? qint32(b & 0x3F) : qint32(b & 0x1F);
        for (int k = 1; k < len; ++k) {
            const unsigned c = p_[pos_ + k];
            whole = whole && c < 0x80;
            v = (v << 7) | qint32(c & 0x7F);
        }
        if (len > 1)
            d += v;
        if (!whole || qint64(ms_) + d >= LineTimes::DayMs || line_ > MaxLine) {
            // Step past the lead byte only: a byte of 80 or above inside the
            // entry may be the next anchor.
            ++pos_;
            ++damaged_;
            resync();
            continue;
        }
        pos_ += len;
        ms_ += d;
        line = line_++;
        ms = ms_;
        return true;
    }
    return false;
}

LineTimesTable LineTimesTable::fromBytes(const QByteArray &record, qint64 lineLimit)
{
    LineTimesTable t;
    LineTimesDecoder dec(record);
    // Each entry takes a byte at least: the record's size bounds the lines.
    std::vector<qint32> &v = t.ms_;
    v.assign(size_t(std::clamp<qint64>(lineLimit, 0, record.size())), LineTimes::None);
    qint64 end = 0; // one past the last line named
    dec.forEach([&](qint64 line, qint32 ms) {
        if (line >= lineLimit)
            return;
        if (line >= qint64(v.size()))
            v.resize(size_t(line) + 1, LineTimes::None); // anchors far apart
        v[size_t(line)] = ms;
        end = std::max(end, line + 1);
    });
    v.resize(size_t(end));
    return t;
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
    // Read where it lies: no copy of the record.
    const qint64 size = f.size();
    if (size == 0)
        return {};
    if (uchar *map = f.map(0, size)) {
        const LineTimesTable t =
            fromBytes(QByteArray::fromRawData(reinterpret_cast<const char *>(map), qsizetype(size)),
                      lineLimit);
        f.unmap(map);
        return t;
    }
    return fromBytes(f.readAll(), lineLimit);
}

qint64 LineTimesTable::firstAtOrAfter(qint32 ms, qint64 from) const
{
    for (qint64 i = std::max<qint64>(from, 0); i < qint64(ms_.size()); ++i)
        if (ms_[size_t(i)] >= ms)
            return i;
    return -1;
}

std::optional<QTime> LineTimeOf(const QString &programFolder, const QDate &date, qint64 line)
{
    QFile f(LineTimes::path(programFolder, date));
    if (line < 0 || !f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = f.readAll();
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
    for (qsizetype i = 0; i < count; ++i) {
        const qint32 t = std::clamp(ms[i], 0, LineTimes::DayMs - 1);
        if (prev_ == LineTimes::None || t < prev_ || t - prev_ > LineTimes::MaxDeltaMs ||
            sinceAnchor_ >= LineTimes::AnchorEvery) {
            LineTimes::appendAnchor(out_, next_, t);
            sinceAnchor_ = 0;
        } else {
            LineTimes::appendDelta(out_, t - prev_);
            ++sinceAnchor_;
        }
        prev_ = t;
        ++next_;
    }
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
