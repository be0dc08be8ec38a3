#include "alarms/core/AlarmMatcher.h"

#include "common/core/Cp1251.h"

#include <QElapsedTimer>
#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

namespace
{

// A match limit well above what a sane pattern needs on an exchange line of
// a few hundred characters, and far below what lets a runaway pattern take
// tens of milliseconds per line.
const QString MatchLimit = QStringLiteral("(*LIMIT_MATCH=1000000)");
constexpr int PieceShift = 12; // 20-bit pieces: a 128 KiB table
constexpr int PieceBits = 1 << (32 - PieceShift);
constexpr int PieceBytes = 4;

struct LowerTable {
    std::array<uchar, 256> map{};
    LowerTable()
    {
        for (int b = 0; b < 256; ++b) {
            map[b] = uchar(b);
            const QString lower = DecodeCp1251(QByteArray(1, char(b))).toLower();
            const QByteArray back = EncodeCp1251(lower);
            if (lower.size() == 1 && back.size() == 1 && back[0] != '?')
                map[b] = uchar(back[0]);
        }
    }
};

const std::array<uchar, 256> &lowerMap()
{
    static const LowerTable t;
    return t.map;
}

// Four bytes as one number, hashed to a bit of the table (the top bits of a
// multiplicative hash).
inline unsigned piece(quint32 fourBytes)
{
    return (fourBytes * 2654435761u) >> PieceShift;
}

// Patterns that number or name their groups, test one ((?(1)...)) or
// recurse, would change
// meaning when set side by side in one alternation; those are matched alone.
bool joinable(const QString &pattern)
{
    static const QRegularExpression risky(
        QStringLiteral(R"(\\[1-9gkK]|\(\?([0-9R&|+<'P(]|-[0-9])|\(\*)"));
    return !risky.match(pattern).hasMatch();
}

QRegularExpression compiled(const QString &pattern, bool matchCase)
{
    QRegularExpression re(MatchLimit + pattern, matchCase
                                                    ? QRegularExpression::NoPatternOption
                                                    : QRegularExpression::CaseInsensitiveOption);
    re.optimize();
    return re;
}

// The byte search of the C library (vectorised), far quicker on short
// lines than a rolling hash.
bool holds(const QByteArray &line, const QByteArray &needle)
{
    return ::memmem(line.constData(), size_t(line.size()), needle.constData(),
                    size_t(needle.size())) != nullptr;
}

bool found(const QRegularExpression &re, const QString &text)
{
    return re
        .match(text, 0, QRegularExpression::NormalMatch,
               QRegularExpression::DontCheckSubjectStringMatchOption)
        .hasMatch();
}

} // namespace

QByteArray LowerCp1251(const QByteArray &line)
{
    const auto &map = lowerMap();
    QByteArray out(line.size(), Qt::Uninitialized);
    const uchar *s = reinterpret_cast<const uchar *>(line.constData());
    char *d = out.data();
    for (qsizetype i = 0; i < line.size(); ++i)
        d[i] = char(map[s[i]]);
    return out;
}

namespace
{

// Where the class that starts with "[" at i ends (the index of its "]"), or
// -1 when that cannot be told. "]" first (or after "^") is a member, and so
// is a POSIX class such as [:space:].
qsizetype classEnd(const QString &p, qsizetype i)
{
    qsizetype j = i + 1;
    if (j < p.size() && p[j] == QLatin1Char('^'))
        ++j;
    if (j < p.size() && p[j] == QLatin1Char(']'))
        ++j;
    while (j < p.size()) {
        const QChar c = p[j];
        if (c == QLatin1Char(']'))
            return j;
        if (c == QLatin1Char('\\')) {
            // \Q inside a class quotes up to \E: too rare to follow.
            if (j + 1 < p.size() && p[j + 1] == QLatin1Char('Q'))
                return -1;
            j += 2;
            continue;
        }
        if (c == QLatin1Char('[') && j + 1 < p.size() &&
            (p[j + 1] == QLatin1Char(':') || p[j + 1] == QLatin1Char('.') ||
             p[j + 1] == QLatin1Char('='))) {
            const QChar kind = p[j + 1];
            const qsizetype close = p.indexOf(QString(kind) + QLatin1Char(']'), j + 2);
            if (close < 0)
                return -1;
            j = close + 2;
            continue;
        }
        ++j;
    }
    return -1;
}

// The index of the last character of the escape whose backslash is at i, or
// -1 for an escape that quotes text (\Q...\E) or cannot be read.
qsizetype escapeEnd(const QString &p, qsizetype i)
{
    if (i + 1 >= p.size())
        return -1;
    const QChar n = p[i + 1];
    qsizetype j = i + 1;
    // Runs to the closing character of a braced (or bracketed) argument.
    const auto upTo = [&](QChar close) -> qsizetype {
        const qsizetype e = p.indexOf(close, j + 1);
        return e < 0 ? -1 : e;
    };
    const auto digitsFrom = [&](qsizetype k, int most, int base) {
        int taken = 0;
        while (k < p.size() && taken < most && p[k].isDigit() == true && p[k].digitValue() < base) {
            ++k;
            ++taken;
        }
        return k - 1;
    };
    switch (n.unicode()) {
    case 'Q':
        return -1;
    case 'x':
        if (j + 1 < p.size() && p[j + 1] == QLatin1Char('{'))
            return (j = j + 1, upTo(QLatin1Char('}')));
        {
            qsizetype k = j + 1;
            int taken = 0;
            while (k < p.size() && taken < 2 && isxdigit(p[k].toLatin1()) && p[k].unicode() < 128) {
                ++k;
                ++taken;
            }
            return k - 1;
        }
    case 'o':
    case 'N':
        if (j + 1 < p.size() && p[j + 1] == QLatin1Char('{'))
            return (j = j + 1, upTo(QLatin1Char('}')));
        return n == QLatin1Char('o') ? -1 : j;
    case 'p':
    case 'P':
        if (j + 1 >= p.size())
            return -1;
        if (p[j + 1] == QLatin1Char('{'))
            return (j = j + 1, upTo(QLatin1Char('}')));
        return j + 1;
    case 'c':
        return j + 1 < p.size() ? j + 1 : -1;
    case 'g':
    case 'k':
        if (j + 1 >= p.size())
            return -1;
        if (p[j + 1] == QLatin1Char('{'))
            return (j = j + 1, upTo(QLatin1Char('}')));
        if (p[j + 1] == QLatin1Char('<'))
            return (j = j + 1, upTo(QLatin1Char('>')));
        if (p[j + 1] == QLatin1Char('\''))
            return (j = j + 1, upTo(QLatin1Char('\'')));
        if (n == QLatin1Char('k'))
            return -1;
        {
            qsizetype k = j + 1;
            if (k < p.size() && (p[k] == QLatin1Char('-') || p[k] == QLatin1Char('+')))
                ++k;
            return digitsFrom(k, 3, 10);
        }
    default:
        break;
    }
    if (n.unicode() >= '0' && n.unicode() <= '9')
        return digitsFrom(j + 1, 2, 10); // a reference or an octal character
    return j;
}

} // namespace

QByteArray RequiredLiteral(const QString &p)
{
    // Inline options ((?x) makes blanks mean nothing, (?i) changes case),
    // verbs and an alternation at the top leave no text every match must
    // hold. Anything not read for sure gives no text: the table then passes
    // every line on to the expression, which is slower but never wrong.
    if (p.contains(QLatin1String("(?")) || p.contains(QLatin1String("(*")))
        return {};
    QString best, run;
    auto flush = [&] {
        if (run.size() > best.size())
            best = run;
        run.clear();
    };
    for (qsizetype i = 0; i < p.size(); ++i) {
        const QChar c = p[i];
        if (c == QLatin1Char('\\')) {
            if (i + 1 >= p.size())
                return {};
            const QChar n = p[i + 1];
            if (n.unicode() < 128 && !n.isLetterOrNumber()) {
                run += n; // an escaped sign stands for itself
                ++i;
                continue;
            }
            if (n.unicode() >= 128)
                return {};
            // A class (\d, \pL), an anchor (\A, \b), a reference or a
            // character written by its code (\x20, \040): not plain text.
            const qsizetype end = escapeEnd(p, i);
            if (end < 0)
                return {};
            flush();
            i = end;
            continue;
        }
        if (c == QLatin1Char('[')) {
            const qsizetype end = classEnd(p, i);
            if (end < 0)
                return {};
            flush();
            i = end;
            continue;
        }
        if (c == QLatin1Char('(')) {
            // Skip the group, minding escapes and classes inside it.
            int depth = 1;
            qsizetype j = i + 1;
            for (; j < p.size() && depth > 0; ++j) {
                if (p[j] == QLatin1Char('\\')) {
                    const qsizetype e = escapeEnd(p, j);
                    if (e < 0)
                        return {};
                    j = e;
                } else if (p[j] == QLatin1Char('[')) {
                    const qsizetype e = classEnd(p, j);
                    if (e < 0)
                        return {};
                    j = e;
                } else if (p[j] == QLatin1Char('(')) {
                    ++depth;
                } else if (p[j] == QLatin1Char(')')) {
                    --depth;
                }
            }
            if (depth > 0)
                return {};
            flush();
            i = j - 1;
            continue;
        }
        if (c == QLatin1Char('|') || c == QLatin1Char(')'))
            return {};
        if (c == QLatin1Char('*') || c == QLatin1Char('?') || c == QLatin1Char('{')) {
            run.chop(1); // the character before may be absent
            flush();
            if (c == QLatin1Char('{')) {
                const qsizetype close = p.indexOf(QLatin1Char('}'), i);
                if (close < 0)
                    return {};
                i = close;
            }
            continue;
        }
        if (c == QLatin1Char('+') || c == QLatin1Char('.') || c == QLatin1Char('^') ||
            c == QLatin1Char('$')) {
            flush();
            continue;
        }
        run += c;
    }
    flush();
    const QByteArray bytes = EncodeCp1251(best);
    return DecodeCp1251(bytes) == best ? bytes : QByteArray();
}

void AlarmMatcher::setRules(const QList<AlarmRule> &rules)
{
    rules_ = rules;
    compiled_ = QList<Compiled>(rules.size());
    switchedOff_.clear();
    news_ = false;
    joinSlow_ = false;
    steady_.start();
    windowStartNs_ = nowNs();
    anyNoCase_ = anyRegex_ = everyLine_ = false;
    pieces_.assign(PieceBits / 64, 0);
    const auto &map = lowerMap();
    for (int i = 0; i < rules.size(); ++i) {
        const AlarmRule &r = rules[i];
        Compiled &c = compiled_[i];
        c.matchCase = r.matchCase;
        c.regex = r.regex;
        if (r.text.isEmpty())
            continue;
        if (r.regex) {
            const QString pattern = DecodeCp1251(r.text);
            c.re = compiled(pattern, r.matchCase);
            if (!c.re.isValid())
                continue;
            c.needle = RequiredLiteral(pattern);
            anyRegex_ = true;
        } else {
            c.needle = r.text;
        }
        c.valid = true;
        if (!c.matchCase)
            c.needle = LowerCp1251(c.needle);
        anyNoCase_ = anyNoCase_ || !c.matchCase;
        if (c.needle.size() < PieceBytes) {
            everyLine_ = true;
            continue;
        }
        // Only the needle's first four bytes go into the table: a line that
        // holds the needle holds them where it starts, and pieces from the
        // middle of a needle ("ard " of "CARD") are common in call records
        // and would let a third of a busy day's lines through to the search.
        quint32 v = 0;
        for (qsizetype k = 0; k < PieceBytes; ++k)
            v = (v << 8) | map[uchar(c.needle[k])];
        const unsigned h = piece(v);
        pieces_[h >> 6] |= quint64(1) << (h & 63);
    }
    compileJoined();
}

void AlarmMatcher::restoreAll()
{
    if (switchedOff_.isEmpty() && !joinSlow_)
        return;
    for (Compiled &c : compiled_) {
        c.off = false;
        c.spentNs = c.tries = 0;
    }
    switchedOff_.clear();
    news_ = joinSlow_ = false;
    windowStartNs_ = nowNs();
    compileJoined();
}

void AlarmMatcher::compileJoined()
{
    useJoined_ = false;
    joinedSpentNs_ = joinedTries_ = 0;
    if (joinSlow_)
        return;
    QStringList parts;
    for (int i = 0; i < rules_.size(); ++i) {
        const Compiled &c = compiled_[i];
        if (!c.regex || !c.valid || c.off || !c.needle.isEmpty())
            continue;
        const QString p = DecodeCp1251(rules_[i].text);
        if (!joinable(p))
            return;
        parts << (c.matchCase ? QStringLiteral("(?-i:") : QStringLiteral("(?i:")) + p +
                     QLatin1Char(')');
    }
    if (parts.size() < 2)
        return;
    joined_ = QRegularExpression(MatchLimit + parts.join(QLatin1Char('|')));
    joined_.optimize();
    useJoined_ = joined_.isValid();
}

bool AlarmMatcher::mayMatch(const QByteArray &line) const
{
    if (everyLine_)
        return true;
    const auto &map = lowerMap();
    const auto *s = reinterpret_cast<const uchar *>(line.constData());
    const qsizetype n = line.size();
    if (n < PieceBytes)
        return false;
    quint32 v = 0;
    for (qsizetype i = 0; i < PieceBytes - 1; ++i)
        v = (v << 8) | map[s[i]];
    const quint64 *table = pieces_.data();
    for (qsizetype i = PieceBytes - 1; i < n; ++i) {
        v = (v << 8) | map[s[i]];
        const unsigned h = piece(v);
        if (table[h >> 6] & (quint64(1) << (h & 63)))
            return true;
    }
    return false;
}

qint64 AlarmMatcher::nowNs() const
{
    return nanoClock ? nanoClock() : steady_.nsecsElapsed();
}

bool AlarmMatcher::ruleMatches(int rule, const QByteArray &line, const QByteArray &lowered,
                               QString &decoded)
{
    Compiled &c = compiled_[rule];
    if (!c.valid || c.off)
        return false;
    if (!c.needle.isEmpty() && !holds(c.matchCase ? line : lowered, c.needle))
        return false;
    if (!c.regex)
        return true;
    if (decoded.isNull()) // decoded once, and only for a line a needle let through
        decoded = DecodeCp1251(line);
    const qint64 t0 = nowNs();
    const bool hit = found(c.re, decoded);
    c.spentNs += nowNs() - t0;
    ++c.tries;
    return hit;
}

int AlarmMatcher::matchLine(const QByteArray &line)
{
    if (rules_.isEmpty() || !mayMatch(line))
        return -1;
    const QByteArray lowered = anyNoCase_ ? LowerCp1251(line) : QByteArray();
    QString decoded;
    // The needle-less expressions together first: most lines match none.
    bool joinedHit = true;
    if (useJoined_) {
        decoded = DecodeCp1251(line);
        const qint64 t0 = nowNs();
        joinedHit = found(joined_, decoded);
        joinedSpentNs_ += nowNs() - t0;
        ++joinedTries_;
    }
    int best = -1;
    for (int i = 0; i < rules_.size(); ++i) {
        if (best >= 0 && rules_[i].severity >= rules_[best].severity)
            continue; // cannot do better
        const Compiled &c = compiled_[i];
        if (useJoined_ && !joinedHit && c.regex && c.needle.isEmpty())
            continue;
        if (ruleMatches(i, line, lowered, decoded))
            best = i;
    }
    return best;
}

int AlarmMatcher::match(const QByteArray &line)
{
    if (!anyRegex_)
        return matchLine(line);
    const qint64 t0 = nowNs();
    if (t0 - windowStartNs_ >= 1000000000) { // a new second: every rule's budget is whole again
        windowStartNs_ = t0;
        joinedSpentNs_ = joinedTries_ = 0;
        for (Compiled &c : compiled_)
            c.spentNs = c.tries = 0;
    }
    const int hit = matchLine(line);
    if (nowNs() - t0 > qint64(SlowLineMicros) * 1000)
        switchOffSlow(DecodeCp1251(line));
    switchOffOverBudget();
    return hit;
}

void AlarmMatcher::switchOffOverBudget()
{
    const qint64 budget = qint64(RuleBudgetMicrosPerSecond) * 1000;
    const auto slow = [budget](qint64 spent, qint64 tries) {
        return spent > budget && spent > tries * SlowAverageMicros * 1000;
    };
    bool changed = false;
    for (int i = 0; i < compiled_.size(); ++i) {
        Compiled &c = compiled_[i];
        if (c.off || !slow(c.spentNs, c.tries))
            continue;
        c.off = true;
        switchedOff_ << i;
        news_ = changed = true;
    }
    // The joined expression over its budget: its parts are tried one by one
    // from now on, each on its own budget, so the slow one is found.
    if (useJoined_ && slow(joinedSpentNs_, joinedTries_)) {
        joinSlow_ = true;
        changed = true;
    }
    if (changed)
        compileJoined();
}

void AlarmMatcher::switchOffSlow(const QString &decoded)
{
    // The best of three, so a line that was merely slowed by a busy machine
    // does not cost a good rule.
    bool changed = false;
    for (int i = 0; i < compiled_.size(); ++i) {
        Compiled &c = compiled_[i];
        if (!c.regex || !c.valid || c.off)
            continue;
        qint64 best = std::numeric_limits<qint64>::max();
        for (int k = 0; k < 3; ++k) {
            const qint64 t0 = nowNs();
            [[maybe_unused]] const bool hit = found(c.re, decoded);
            best = std::min(best, nowNs() - t0);
        }
        if (best > qint64(SlowRuleMicros) * 1000) {
            c.off = true;
            switchedOff_ << i;
            news_ = changed = true;
        }
    }
    if (changed)
        compileJoined();
}

bool AlarmMatcher::takeSwitchedOffNews()
{
    const bool n = news_;
    news_ = false;
    return n;
}
