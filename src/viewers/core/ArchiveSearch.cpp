#include "viewers/core/ArchiveSearch.h"

#include "common/core/Cp1251.h"

#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <cstring>
#include <functional>
#include <string.h>

namespace
{

inline char foldChar(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c + 32) : c;
}

QByteArray foldBytes(const QByteArray &b)
{
    QByteArray out = b;
    for (char &c : out)
        c = foldChar(c);
    return out;
}

QString firstTime(const QString &line)
{
    static const QRegularExpression re(
        QStringLiteral("\\b([01]?\\d|2[0-3]):[0-5]\\d(:[0-5]\\d)?\\b"));
    const QRegularExpressionMatch m = re.match(line);
    return m.hasMatch() ? m.captured(0) : QString();
}

} // namespace

LineMatcher::LineMatcher(const QByteArray &needle, bool matchCase)
    : needle_(matchCase ? needle : foldBytes(needle)), matchCase_(matchCase)
{
    // Without case, the longest piece of the text that holds no Latin letter
    // reads the same in any case: searching for it needs no folded copy of
    // the file ("ALM 12" is found through " 12").
    if (!matchCase_) {
        int runStart = 0;
        for (int i = 0; i <= needle_.size(); ++i) {
            const bool letter = i < needle_.size() && needle_[i] >= 'a' && needle_[i] <= 'z';
            if (i == needle_.size() || letter) {
                if (i - runStart > anchorLen_) {
                    anchorOff_ = runStart;
                    anchorLen_ = i - runStart;
                }
                runStart = i + 1;
            }
        }
    }
}

bool LineMatcher::foldedEqual(const char *at) const
{
    for (qsizetype k = 0; k < needle_.size(); ++k)
        if (foldChar(at[k]) != needle_[k])
            return false;
    return true;
}

void LineMatcher::reset()
{
    carry_.clear();
    lineNo_ = 0;
}

void LineMatcher::feed(const char *data, qsizetype size,
                       const std::function<void(qint64, const QByteArray &)> &onHit)
{
    // Only whole lines are searched; the tail waits for the next piece.
    const char *lastNl = nullptr;
    for (qsizetype i = size; i > 0; --i)
        if (data[i - 1] == '\n') {
            lastNl = data + i - 1;
            break;
        }
    if (!lastNl) {
        carry_.append(data, size);
        return;
    }
    const qsizetype whole = lastNl - data + 1;
    if (!carry_.isEmpty()) {
        // Finish the carried line with the start of this piece.
        const char *nl = static_cast<const char *>(std::memchr(data, '\n', size_t(whole)));
        const qsizetype head = nl - data + 1;
        carry_.append(data, head);
        scan(carry_.constData(), carry_.size(), false, onHit);
        carry_.clear();
        scan(data + head, whole - head, false, onHit);
    } else {
        scan(data, whole, false, onHit);
    }
    carry_.append(lastNl + 1, size - whole);
}

void LineMatcher::finish(const std::function<void(qint64, const QByteArray &)> &onHit)
{
    if (!carry_.isEmpty())
        scan(carry_.constData(), carry_.size(), true, onHit);
    reset();
}

void LineMatcher::scan(const char *data, qsizetype size, bool last,
                       const std::function<void(qint64, const QByteArray &)> &onHit)
{
    Q_UNUSED(last);
    if (size <= 0)
        return;
    const qsizetype m = needle_.size();
    const char *hay = data;
    const bool anchored = !matchCase_ && anchorLen_ >= 2;
    if (!matchCase_ && !anchored) {
        folded_.resize(size);
        // Branch-free, so the compiler turns it into vector instructions.
        auto *f = reinterpret_cast<unsigned char *>(folded_.data());
        const auto *in = reinterpret_cast<const unsigned char *>(data);
        for (qsizetype i = 0; i < size; ++i) {
            const unsigned char c = in[i];
            f[i] = static_cast<unsigned char>(c + (static_cast<unsigned char>(c - 'A') < 26u) * 32);
        }
        hay = folded_.constData();
    }
    const char *end = hay + size;
    const char *counted = hay; // newlines before this are in lineNo_
    const char *from = hay;
    if (m == 0) {
        lineNo_ += std::count(hay, end, '\n');
        return;
    }
    while (from < end) {
        // The C library's memmem is the fastest plain byte search at hand.
        const char *hit = nullptr;
        if (anchored) {
            const char *a = static_cast<const char *>(
                memmem(from + anchorOff_, size_t(std::max<qsizetype>(0, end - from - anchorOff_)),
                       needle_.constData() + anchorOff_, size_t(anchorLen_)));
            if (!a)
                break;
            const char *start = a - anchorOff_;
            if (start + m > end || !foldedEqual(start)) {
                from = start + 1;
                continue;
            }
            hit = start;
        } else {
            hit = static_cast<const char *>(
                memmem(from, size_t(end - from), needle_.constData(), size_t(m)));
        }
        if (!hit)
            break;
        const char *ls = hit;
        while (ls > hay && ls[-1] != '\n')
            --ls;
        const char *le = static_cast<const char *>(std::memchr(hit, '\n', size_t(end - hit)));
        if (!le)
            le = end;
        lineNo_ += std::count(counted, ls, '\n');
        counted = ls;
        ++matches_;
        if (onHit) {
            qsizetype len = le - ls;
            if (len > 0 && data[(ls - hay) + len - 1] == '\r')
                --len;
            onHit(lineNo_, QByteArray(data + (ls - hay), len));
        }
        from = le < end ? le + 1 : end;
    }
    lineNo_ += std::count(counted, end, '\n');
}

ArchiveSearchResult SearchArchive(const QString &programFolder, const ArchiveSearchOptions &o,
                                  const std::function<bool()> &cancelled)
{
    ArchiveSearchResult r;
    LineMatcher matcher(o.text, o.matchCase);
    constexpr qint64 Chunk = 4 << 20;
    QByteArray buf(Chunk, Qt::Uninitialized);
    QDate d = o.kind == ArchiveKind::Log ? QDate(o.from.year(), o.from.month(), 1) : o.from;
    while (d.isValid() && d <= o.to) {
        if (cancelled && cancelled())
            break;
        const ArchiveTarget t = ArchiveTargetFor(programFolder, o.kind, d);
        const QDate day = d;
        // Once the list is full, lines are only counted: no copy of each.
        std::function<void(qint64, const QByteArray &)> onHit;
        if (r.hits.size() < o.maxHits)
            onHit = [&](qint64 line, const QByteArray &bytes) {
                if (r.hits.size() >= o.maxHits)
                    return;
                const QString text = DecodeCp1251(bytes);
                r.hits.append({day, line, firstTime(text), text});
            };
        for (const QString &path : ArchiveMatches(t.folder, t.baseName)) {
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly)) {
                r.errors << path + QStringLiteral(": ") + f.errorString();
                continue;
            }
            ++r.filesRead;
            for (;;) {
                const qint64 n = f.read(buf.data(), Chunk);
                if (n < 0) {
                    r.errors << path + QStringLiteral(": ") + f.errorString();
                    break;
                }
                if (n == 0)
                    break;
                r.bytesRead += n;
                matcher.feed(buf.constData(), n, onHit);
            }
        }
        // The files of one day are one text, as the viewer joins them.
        matcher.finish(onHit);
        d = o.kind == ArchiveKind::Log ? d.addMonths(1) : d.addDays(1);
    }
    r.matchingLines = matcher.matchingLines();
    return r;
}
