#include "viewers/core/ArchiveText.h"

#include "common/core/Cp1251.h"
#include "common/core/HugePages.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{

bool IsBreak(char c)
{
    return c == '\r' || c == '\n';
}

// A bit for each CR or LF among the 64 bytes at p, the first byte lowest.
quint64 BreakMask64(const char *p)
{
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
    quint64 mask = 0;
    for (int k = 0; k < 4; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16 * k));
        const unsigned m =
            unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf))));
        mask |= quint64(m) << (16 * k);
    }
    return mask;
#else
    quint64 mask = 0;
    for (int k = 0; k < 64; ++k)
        mask |= quint64(IsBreak(p[k])) << k;
    return mask;
#endif
}

} // namespace

void ArchiveText::setBytes(const QByteArray &bytes)
{
    bytes_ = bytes;
    starts_.clear();
    shifts_.clear();
    const char *b = bytes_.constData();
    const qint64 n = bytes_.size();
    // Room for lines of about 40 bytes, a busy printout's usual length.
    starts_.reserve(n / 40 + 1);
    AdviseHugePages(starts_.data(), size_t(starts_.capacity()) * sizeof(qint64));
    starts_.append(0);
    qint64 lineStart = 0, longest = 0, shift = 0;
    // The CR or LF at pos ends the line from lineStart. CR LF is one line
    // end, and so is CR CR LF (the text view always read it so: a doubled CR
    // before the LF makes no empty line).
    const auto lineEnd = [&](qint64 pos) {
        const qint64 next = pos + LineBreakLength(b, n, pos);
        longest = std::max(longest, pos - lineStart);
        starts_.append(next);
        if (next - pos != 2) {
            shift += 2 - (next - pos);
            shifts_.append({int(starts_.size() - 1), shift});
        }
        lineStart = next;
    };
    // 64 bytes at a time; a break inside a line end already taken (the LF
    // of CR LF) lies before lineStart and is passed over.
    qint64 i = 0;
    for (; i + 64 <= n; i += 64) {
        for (quint64 m = BreakMask64(b + i); m; m &= m - 1) {
            const qint64 pos = i + __builtin_ctzll(m);
            if (pos >= lineStart)
                lineEnd(pos);
        }
    }
    for (; i < n; ++i)
        if (IsBreak(b[i]) && i >= lineStart)
            lineEnd(i);
    longest_ = int(std::max(longest, n - lineStart));
}

qint64 ArchiveText::joinedStart(int i) const
{
    const auto it = std::upper_bound(shifts_.begin(), shifts_.end(), i,
                                     [](int line, const Shift &s) { return line < s.line; });
    return starts_[i] + (it == shifts_.begin() ? 0 : std::prev(it)->shift);
}

qint64 ArchiveText::contentEnd(int i) const
{
    if (i + 1 >= starts_.size())
        return bytes_.size();
    // A line holds no CR or LF: its end is where they begin.
    qint64 e = starts_[i + 1];
    const char *b = bytes_.constData();
    while (e > starts_[i] && (b[e - 1] == '\n' || b[e - 1] == '\r'))
        --e;
    return e;
}

int ArchiveText::lineLength(int i) const
{
    return int(contentEnd(i) - starts_[i]);
}

QByteArray ArchiveText::line(int i) const
{
    if (i < 0 || i >= starts_.size())
        return {};
    return QByteArray::fromRawData(bytes_.constData() + starts_[i], lineLength(i));
}

int ArchiveText::lineOfOffset(qint64 off) const
{
    const auto it = std::upper_bound(starts_.begin(), starts_.end(), off);
    return int(std::max<qsizetype>(0, (it - starts_.begin()) - 1));
}

qint64 ArchiveText::joinedSize() const
{
    const int last = lineCount() - 1;
    return joinedStart(last) + lineLength(last);
}

LinePos ArchiveText::linePosOf(qint64 pos) const
{
    // Joined starts grow with the line (each line adds at least its join):
    // the last line starting at or before pos.
    int lo = 0, hi = lineCount() - 1;
    while (lo < hi) {
        const int mid = lo + (hi - lo + 1) / 2;
        if (joinedStart(mid) <= pos)
            lo = mid;
        else
            hi = mid - 1;
    }
    const int len = lineLength(lo);
    return {lo, int(std::min<qint64>(std::max<qint64>(0, pos - joinedStart(lo)), len))};
}

FindResult ArchiveText::find(const QString &what, bool matchCase, int &searchPos,
                             const QString &ending) const
{
    // A text with a line break in it could span lines: the joined text
    // answers that (never from the search box, which is one line).
    if (what.contains(QLatin1Char('\r')) || what.contains(QLatin1Char('\n'))) {
        QStringList ls;
        ls.reserve(lineCount());
        for (int i = 0; i < lineCount(); ++i) {
            QString s = DecodeCp1251(line(i));
            s.replace(QChar(0), QChar(0x2400));
            ls << s;
        }
        return FindInText(JoinViewLines(ls), what, matchCase, searchPos, ending);
    }
    const bool next = searchPos != 0;
    const qint64 start = next ? qint64(searchPos) + what.size() : 1;
    // The text as bytes: a NUL shows as its sign, so the sign finds it; a
    // character the code page lacks can never be in the text.
    QString shown = what;
    shown.replace(QChar(0x2400), QChar(0));
    QByteArray pat = EncodeCp1251(shown);
    const bool encodable = DecodeCp1251(pat) == shown;
    qint64 at = -1;
    if (!what.isEmpty() && encodable && start - 1 <= joinedSize()) {
        const LinePos lp = linePosOf(start - 1);
        // A start inside a line break is the start of the next line.
        qint64 from = starts_[lp.line] + lp.col;
        if (start - 1 > joinedStart(lp.line) + lp.col && lp.line + 1 < lineCount())
            from = starts_[lp.line + 1];
        const char *b = bytes_.constData();
        const qint64 n = bytes_.size(), m = pat.size();
        qint64 hit = -1;
        if (matchCase) {
            hit = bytes_.indexOf(pat, from);
        } else {
            const auto fold = [](unsigned char c) {
                return c >= 'A' && c <= 'Z' ? (unsigned char)(c + 32) : c;
            };
            for (char &c : pat)
                c = char(fold((unsigned char)c));
            const unsigned char first = (unsigned char)pat[0];
            const unsigned char upper = first >= 'a' && first <= 'z' ? first - 32 : first;
            // The next place of each form of the first byte, found once.
            const auto seek = [&](unsigned char c, qint64 i) -> qint64 {
                const void *q = i < n ? std::memchr(b + i, c, size_t(n - i)) : nullptr;
                return q ? static_cast<const char *>(q) - b : n;
            };
            qint64 nextLow = seek(first, from);
            qint64 nextUp = upper != first ? seek(upper, from) : n;
            for (qint64 i = from; i + m <= n;) {
                if (nextLow < i)
                    nextLow = seek(first, i);
                if (upper != first && nextUp < i)
                    nextUp = seek(upper, i);
                i = std::min(nextLow, nextUp);
                if (i + m > n)
                    break;
                qint64 k = 1;
                while (k < m && fold((unsigned char)b[i + k]) == (unsigned char)pat[k])
                    ++k;
                if (k == m) {
                    hit = i;
                    break;
                }
                ++i;
            }
        }
        if (hit >= 0) {
            const int line = lineOfOffset(hit);
            at = joinedStart(line) + (hit - starts_[line]);
        }
    }
    return FindPressResult(at, what, next, searchPos, ending);
}
