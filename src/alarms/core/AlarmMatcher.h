#pragma once
// The alarm rules compiled once (per Save, or at start-up), for matching
// completed lines on the receive path.
//
// Cost per line is kept small: plain texts are looked up with a byte search
// in the line (lowered once per line through the code page's own lower-case
// table when a rule ignores case); regular expressions are JIT-compiled
// once and, where the patterns allow it, joined into one alternation so a
// line that holds no alarm costs one match. Only a line that matches is
// looked at rule by rule, and the most severe of its rules wins (the first
// in the list among equals).
//
// A regular expression that backtracks without end must not hold the
// console: each pattern carries a match limit (a line that would need more
// counts as not matching), and when a line's matching takes longer than
// SlowLineMicros, each regular expression is timed on it and one that takes
// longer than SlowRuleMicros is switched off until the rules are set again
// (switchedOff()). A line of the exchange costs every rule together a few
// microseconds.

#include "alarms/core/AlarmRules.h"

#include <QList>
#include <QRegularExpression>
#include <QString>

class AlarmMatcher
{
public:
    static constexpr int SlowLineMicros = 1000;
    static constexpr int SlowRuleMicros = 500;

    AlarmMatcher() = default;
    explicit AlarmMatcher(const QList<AlarmRule> &rules) { setRules(rules); }

    // Invalid regular expressions are skipped (the reader and Save refuse
    // them before they get here).
    void setRules(const QList<AlarmRule> &rules);
    const QList<AlarmRule> &rules() const { return rules_; }
    bool isEmpty() const { return rules_.isEmpty(); }

    // The index of the rule that decides for this line, or -1.
    int match(const QByteArray &line);
    // The same without the slow-rule watch (for reading a past day).
    int matchConst(const QByteArray &line) const;

    // Rules switched off because they matched too slowly (indices), and
    // whether that list grew since the last call.
    const QList<int> &switchedOff() const { return switchedOff_; }
    bool takeSwitchedOffNews();

private:
    struct Plain {
        int rule;
        QByteArray text; // lowered when the rule ignores case
        bool matchCase;
    };
    struct Regex {
        int rule;
        QRegularExpression re;
    };
    void compileJoined();
    bool ruleMatches(int rule, const QByteArray &line, const QByteArray &lowered,
                     const QString &decoded) const;
    int decide(const QByteArray &line, const QByteArray &lowered, const QString &decoded) const;
    bool anyPlain(const QByteArray &line, const QByteArray &lowered) const;
    void switchOffSlow(const QByteArray &line, const QString &decoded);

    QList<AlarmRule> rules_;
    QList<Plain> plain_;
    QList<Regex> regex_;
    QList<int> regexOf_; // rule index -> index in regex_, or -1
    QList<int> plainOf_; // rule index -> index in plain_, or -1
    QRegularExpression joined_; // every live regex as one alternation, when possible
    bool useJoined_ = false;
    bool anyNoCase_ = false;
    QList<int> switchedOff_;
    QList<bool> off_;
    bool news_ = false;
};

// The line in lower case through the code page 1251 table (Cyrillic too).
QByteArray LowerCp1251(const QByteArray &line);
