#include "alarms/core/AlarmMatcher.h"

#include "common/core/Cp1251.h"

#include <QElapsedTimer>
#include <algorithm>
#include <array>
#include <limits>

namespace
{

// A match limit well above what any sane pattern needs on an exchange line
// of a few hundred characters, and far below what lets a runaway pattern
// take seconds.
const QString MatchLimit = QStringLiteral("(*LIMIT_MATCH=1000000)");

struct LowerTable {
    std::array<char, 256> map{};
    LowerTable()
    {
        for (int b = 0; b < 256; ++b) {
            map[b] = char(b);
            const QString lower = DecodeCp1251(QByteArray(1, char(b))).toLower();
            const QByteArray back = EncodeCp1251(lower);
            if (lower.size() == 1 && back.size() == 1 && back[0] != '?')
                map[b] = back[0];
        }
    }
};

const LowerTable &lowerTable()
{
    static const LowerTable t;
    return t;
}

// Patterns that number or name their groups, or recurse, would change
// meaning when set side by side in one alternation; those are matched alone.
bool joinable(const QString &pattern)
{
    static const QRegularExpression risky(
        QStringLiteral(R"(\\[1-9gkK]|\(\?([0-9R&|+<'P]|-[0-9])|\(\*)"));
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

} // namespace

QByteArray LowerCp1251(const QByteArray &line)
{
    const auto &map = lowerTable().map;
    QByteArray out(line.size(), Qt::Uninitialized);
    const char *s = line.constData();
    char *d = out.data();
    for (qsizetype i = 0; i < line.size(); ++i)
        d[i] = map[uchar(s[i])];
    return out;
}

void AlarmMatcher::setRules(const QList<AlarmRule> &rules)
{
    rules_ = rules;
    plain_.clear();
    regex_.clear();
    regexOf_ = QList<int>(rules.size(), -1);
    plainOf_ = QList<int>(rules.size(), -1);
    off_ = QList<bool>(rules.size(), false);
    switchedOff_.clear();
    news_ = false;
    anyNoCase_ = false;
    for (int i = 0; i < rules.size(); ++i) {
        const AlarmRule &r = rules[i];
        if (r.text.isEmpty())
            continue;
        if (!r.regex) {
            plainOf_[i] = int(plain_.size());
            plain_ << Plain{i, r.matchCase ? r.text : LowerCp1251(r.text), r.matchCase};
            anyNoCase_ = anyNoCase_ || !r.matchCase;
            continue;
        }
        QRegularExpression re = compiled(DecodeCp1251(r.text), r.matchCase);
        if (!re.isValid())
            continue;
        regexOf_[i] = int(regex_.size());
        regex_ << Regex{i, re};
    }
    compileJoined();
}

void AlarmMatcher::compileJoined()
{
    useJoined_ = false;
    QStringList parts;
    for (const Regex &r : regex_) {
        if (off_[r.rule])
            continue;
        const QString p = DecodeCp1251(rules_[r.rule].text);
        if (!joinable(p))
            return;
        parts << (rules_[r.rule].matchCase ? QStringLiteral("(?-i:") : QStringLiteral("(?i:")) +
                     p + QLatin1Char(')');
    }
    if (parts.size() < 2)
        return;
    joined_ = QRegularExpression(MatchLimit + parts.join(QLatin1Char('|')));
    joined_.optimize();
    useJoined_ = joined_.isValid();
}

bool AlarmMatcher::ruleMatches(int rule, const QByteArray &line, const QByteArray &lowered,
                               const QString &decoded) const
{
    if (off_[rule])
        return false;
    if (plainOf_[rule] >= 0) {
        const Plain &p = plain_[plainOf_[rule]];
        return (p.matchCase ? line : lowered).contains(p.text);
    }
    if (regexOf_[rule] >= 0)
        return regex_[regexOf_[rule]]
            .re.match(decoded, 0, QRegularExpression::NormalMatch,
                      QRegularExpression::DontCheckSubjectStringMatchOption)
            .hasMatch();
    return false;
}

int AlarmMatcher::decide(const QByteArray &line, const QByteArray &lowered,
                         const QString &decoded) const
{
    int best = -1;
    for (int i = 0; i < rules_.size(); ++i) {
        if (best >= 0 && rules_[i].severity >= rules_[best].severity)
            continue; // cannot do better
        if (ruleMatches(i, line, lowered, decoded))
            best = i;
    }
    return best;
}

bool AlarmMatcher::anyPlain(const QByteArray &line, const QByteArray &lowered) const
{
    for (const Plain &p : plain_)
        if (!off_[p.rule] && (p.matchCase ? line : lowered).contains(p.text))
            return true;
    return false;
}

int AlarmMatcher::matchConst(const QByteArray &line) const
{
    if (rules_.isEmpty())
        return -1;
    const QByteArray lowered = anyNoCase_ ? LowerCp1251(line) : QByteArray();
    if (anyPlain(line, lowered)) {
        const QString decoded = regex_.isEmpty() ? QString() : DecodeCp1251(line);
        return decide(line, lowered, decoded);
    }
    if (regex_.isEmpty())
        return -1;
    const QString decoded = DecodeCp1251(line);
    if (useJoined_) {
        if (!joined_
                 .match(decoded, 0, QRegularExpression::NormalMatch,
                        QRegularExpression::DontCheckSubjectStringMatchOption)
                 .hasMatch())
            return -1;
        return decide(line, lowered, decoded);
    }
    return decide(line, lowered, decoded);
}

int AlarmMatcher::match(const QByteArray &line)
{
    if (regex_.isEmpty())
        return matchConst(line);
    QElapsedTimer t;
    t.start();
    const int hit = matchConst(line);
    if (t.nsecsElapsed() > SlowLineMicros * 1000)
        switchOffSlow(line, DecodeCp1251(line));
    return hit;
}

void AlarmMatcher::switchOffSlow(const QByteArray &, const QString &decoded)
{
    // The best of three, so a line that was merely slowed by a busy machine
    // does not cost a good rule.
    for (const Regex &r : regex_) {
        if (off_[r.rule])
            continue;
        qint64 best = std::numeric_limits<qint64>::max();
        for (int i = 0; i < 3; ++i) {
            QElapsedTimer t;
            t.start();
            [[maybe_unused]] const auto m = r.re.match(decoded);
            best = std::min(best, t.nsecsElapsed());
        }
        if (best > SlowRuleMicros * 1000) {
            off_[r.rule] = true;
            switchedOff_ << r.rule;
            news_ = true;
        }
    }
    compileJoined();
}

bool AlarmMatcher::takeSwitchedOffNews()
{
    const bool n = news_;
    news_ = false;
    return n;
}
