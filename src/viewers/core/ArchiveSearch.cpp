#include "viewers/core/ArchiveSearch.h"

#include "common/core/Cp1251.h"
#include "common/core/LineTimes.h"
#include "viewers/core/ArchiveText.h"

#include <QFile>
#include <QFileInfo>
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

qint64 LineMatcher::lineOfNext(const char *next, qsizetype n) const
{
    // A CR is told by the two bytes after it at most: the carried line up
    // to its last two bytes by itself, those with the first two to come.
    const qsizetype c = carry_.size(), tail = std::min<qsizetype>(c, 2);
    QByteArray seam = carry_.right(tail);
    seam.append(next, std::min<qsizetype>(n, 2));
    return lineNo_ + CountLineBreaksBefore(carry_.constData(), c, c - tail) +
           CountLineBreaksBefore(seam.constData(), seam.size(), tail);
}

void LineMatcher::reset()
{
    carry_.clear();
    lineNo_ = 0;
}

namespace
{

// A line begins right after b[q] (n bytes at b, more to come when more):
// it is the last byte of a line break (an LF, or a CR that is no CR LF's).
bool LineBeginsAfter(const char *b, qsizetype n, qsizetype q, bool more)
{
    return b[q] == '\n' || (b[q] == '\r' && LineBreakLength(b, n, q, more) == 1);
}

// Where the last line break that these bytes settle ends (0 when none): a
// CR at the very end may yet be the start of CR LF.
qsizetype LastSettledBreakEnd(const char *b, qsizetype n)
{
    for (qsizetype q = n; q > 0; --q)
        if (LineBeginsAfter(b, n, q - 1, true))
            return q;
    return 0;
}

// The number of line breaks among the n bytes at b that end in [from, to).
qint64 LineBreaksIn(const char *b, qsizetype n, const char *from, const char *to)
{
    qint64 count = std::count(from, to, '\n');
    for (const char *p = from; p < to; ++p) {
        p = static_cast<const char *>(std::memchr(p, '\r', size_t(to - p)));
        if (!p)
            break;
        if (LineBreakLength(b, n, p - b) == 1)
            ++count;
    }
    return count;
}

} // namespace

void LineMatcher::feed(const char *data, qsizetype size,
                       const std::function<void(qint64, const QByteArray &)> &onHit)
{
    // Only whole lines are searched; the tail waits for the next piece.
    const qsizetype whole = LastSettledBreakEnd(data, size);
    if (whole == 0) {
        carry_.append(data, size);
        return;
    }
    qsizetype head = 0;
    if (!carry_.isEmpty()) {
        // Finish the carried line with the start of this piece, up to the
        // first line break settled here (a CR at the carry's end may be
        // the first half of a CR LF that this piece ends).
        head = whole;
        for (qsizetype q = 0; q < whole; ++q)
            if (LineBeginsAfter(data, size, q, true)) {
                head = q + 1;
                break;
            }
        carry_.append(data, head);
        scan(carry_.constData(), carry_.size(), onHit);
        carry_.clear();
    }
    scan(data + head, whole - head, onHit);
    carry_.append(data + whole, size - whole);
}

void LineMatcher::finish(const std::function<void(qint64, const QByteArray &)> &onHit)
{
    if (!carry_.isEmpty())
        scan(carry_.constData(), carry_.size(), onHit);
    reset();
}

void LineMatcher::scan(const char *data, qsizetype size,
                       const std::function<void(qint64, const QByteArray &)> &onHit)
{
    // data starts a line and ends where a line does (or at the end of the
    // text): its line breaks are told by the archive text's rule alone.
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
    const char *counted = hay; // line breaks before this are in lineNo_
    const char *from = hay;
    if (m == 0) {
        lineNo_ += LineBreaksIn(hay, size, hay, end);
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
        while (ls > hay && !LineBeginsAfter(hay, size, ls - 1 - hay, false))
            --ls;
        const char *le = hit;
        while (le < end && *le != '\n' && *le != '\r')
            ++le;
        lineNo_ += LineBreaksIn(hay, size, counted, ls);
        counted = ls;
        ++matches_;
        if (onHit)
            onHit(lineNo_, QByteArray(data + (ls - hay), le - ls));
        from = le < end ? le + LineBreakLength(hay, size, le - hay) : end;
    }
    lineNo_ += LineBreaksIn(hay, size, counted, end);
}

ArchiveSearchResult SearchArchive(const QString &programFolder, const ArchiveSearchOptions &o,
                                  const std::function<bool()> &cancelled)
{
    ArchiveSearchResult r;
    r.kind = o.kind;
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
        const qsizetype dayHits = r.hits.size();
        qint64 captureLine = -1; // where the day's own capture file begins
        for (const QString &path : ArchiveMatches(t.folder, t.baseName)) {
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly)) {
                r.errors << path + QStringLiteral(": ") + f.errorString();
                continue;
            }
            if (o.kind == ArchiveKind::Capture && QFileInfo(path).fileName() == t.shownName) {
                // The record's line 0 is the line the capture's first byte
                // is on in the joined day, as the window places it.
                const QByteArray head = f.peek(2);
                captureLine = matcher.lineOfNext(head.constData(), head.size());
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
        // The record is read only for a day with hits listed.
        if (captureLine >= 0 && r.hits.size() > dayHits) {
            const qint64 last = r.hits.last().line - captureLine;
            const LineTimesTable times = LineTimesTable::load(programFolder, day, last + 1);
            for (qsizetype k = dayHits; k < r.hits.size(); ++k) {
                const qint32 ms = times.at(r.hits[k].line - captureLine);
                if (ms >= 0)
                    r.hits[k].time = LineTimes::text(ms);
            }
        }
        d = o.kind == ArchiveKind::Log ? d.addMonths(1) : d.addDays(1);
    }
    r.matchingLines = matcher.matchingLines();
    return r;
}
