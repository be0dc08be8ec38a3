#include "viewers/core/ArchiveText.h"

#include "common/core/Cp1251.h"

#include <algorithm>
#include <cstring>

void ArchiveText::setBytes(const QByteArray &bytes)
{
    bytes_ = bytes;
    starts_.clear();
    joined_.clear();
    longest_ = 0;
    const char *b = bytes_.constData();
    const qint64 n = bytes_.size();
    starts_.append(0);
    joined_.append(0);
    const char *p = b;
    const char *end = b + n;
    const char *nextCr = static_cast<const char *>(std::memchr(b, '\r', size_t(n)));
    while (p < end) {
        if (nextCr && nextCr < p)
            nextCr = static_cast<const char *>(std::memchr(p, '\r', size_t(end - p)));
        const char *lf = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
        const char *e = !nextCr ? lf : !lf ? nextCr : std::min(lf, nextCr);
        if (!e)
            break;
        // CR LF is one line end, and so is CR CR LF (the text view always
        // read it so: a doubled CR before the LF makes no empty line).
        const char *next = e + 1;
        if (*e == '\r' && next < end && *next == '\n')
            next += 1;
        else if (*e == '\r' && next + 1 < end && next[0] == '\r' && next[1] == '\n')
            next += 2;
        longest_ = std::max<qint64>(longest_, e - p);
        joined_.append(joined_.last() + (e - p) + 2);
        starts_.append(next - b);
        p = next;
    }
    longest_ = std::max<qint64>(longest_, end - p);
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
    return joined_[last] + lineLength(last);
}

LinePos ArchiveText::linePosOf(qint64 pos) const
{
    const auto it = std::upper_bound(joined_.begin(), joined_.end(), pos);
    const int i = int(std::max<qsizetype>(0, (it - joined_.begin()) - 1));
    const int len = lineLength(i);
    return {i, int(std::min<qint64>(std::max<qint64>(0, pos - joined_[i]), len))};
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
        if (start - 1 > joined_[lp.line] + lp.col && lp.line + 1 < lineCount())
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
            at = joined_[line] + (hit - starts_[line]);
        }
    }
    return FindPressResult(at, what, next, searchPos, ending);
}
