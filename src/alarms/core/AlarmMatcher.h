#pragma once
// The alarm rules compiled once (per Save, or at start-up), for matching
// completed lines on the receive path.
//
// Cost per line is kept small. Every plain text, and every regular
// expression from which a literal text that any match must contain can be
// read (" ON PORT " of "E1 (LOS|AIS) ON PORT [0-9]+"), is a needle; the
// first four bytes of every needle, in lower case, are marked in one bit
// table, so a line in which no four bytes in a row are marked (nearly every
// line of the exchange) is passed over with one look at each of its bytes.
// A needle shorter than four bytes turns the table off.
// Otherwise each rule is tried: its needle searched first, its regular
// expression (JIT-compiled once) only when the needle is in the line. A
// regular expression with no such needle is tried on every line, all of
// them together in one alternation where the patterns allow it. The most
// severe of the matching rules decides (the first in the list among equals).
//
// A regular expression that backtracks without end, or merely slowly, must
// not hold the console, on any path that matches (live lines, the alarm
// list of a day, the archive viewer's colours): each pattern carries a match
// limit (a line that would need more counts as not matching); when a line's
// matching takes longer than SlowLineMicros, each regular expression is
// timed on it and one that takes longer than SlowRuleMicros is switched off;
// and a regular expression that spends more than RuleBudgetMicrosPerSecond
// within one second, over however many lines, is switched off too when it
// took more than SlowAverageMicros a line on average in that second (a quick
// rule in a flood of lines spends as much, and is no fault of its own). A
// rule switched off stays off until the rules are set again (switchedOff(),
// restoreAll()).

#include "alarms/core/AlarmRules.h"

#include <QElapsedTimer>
#include <QList>
#include <QRegularExpression>
#include <QString>

#include <functional>
#include <vector>

class AlarmMatcher
{
public:
    static constexpr int SlowLineMicros = 200;
    static constexpr int SlowRuleMicros = 100;
    static constexpr int RuleBudgetMicrosPerSecond = 200000;
    static constexpr int SlowAverageMicros = 20;

    AlarmMatcher() = default;
    explicit AlarmMatcher(const QList<AlarmRule> &rules) { setRules(rules); }

    // Invalid regular expressions are skipped (the reader and Save refuse
    // them before they get here).
    void setRules(const QList<AlarmRule> &rules);
    const QList<AlarmRule> &rules() const { return rules_; }
    bool isEmpty() const { return rules_.isEmpty(); }

    // The index of the rule that decides for this line, or -1.
    int match(const QByteArray &line);

    // Rules switched off because they matched too slowly (indices), and
    // whether that list grew since the last call.
    const QList<int> &switchedOff() const { return switchedOff_; }
    bool takeSwitchedOffNews();
    // Every rule switched on again, its budget whole (a new read of a
    // past day starts so).
    void restoreAll();

    // Nanoseconds on a monotonic clock for the timings (unset: the steady
    // clock; tests set their own).
    std::function<qint64()> nanoClock;

private:
    struct Compiled {
        QByteArray needle; // empty: none (the regular expression is tried on every line)
        bool matchCase = false;
        bool regex = false;
        QRegularExpression re;
        bool valid = false;
        bool off = false;
        qint64 spentNs = 0; // in the current second
        qint64 tries = 0;   // in the current second
    };
    void compileJoined();
    int matchLine(const QByteArray &line);
    bool ruleMatches(int rule, const QByteArray &line, const QByteArray &lowered, QString &decoded);
    bool mayMatch(const QByteArray &line) const;
    void switchOffSlow(const QString &decoded);
    void switchOffOverBudget();
    qint64 nowNs() const;

    QList<AlarmRule> rules_;
    QList<Compiled> compiled_;
    std::vector<quint64> pieces_; // bit table of the needles' first four bytes
    bool everyLine_ = false;      // some rule cannot be passed over by the table
    bool anyNoCase_ = false;
    bool anyRegex_ = false;
    QRegularExpression joined_; // the needle-less regular expressions as one
    bool useJoined_ = false;
    QList<int> switchedOff_;
    bool news_ = false;
    bool joinSlow_ = false; // the joined expression went over its budget
    qint64 joinedSpentNs_ = 0;
    qint64 joinedTries_ = 0;
    qint64 windowStartNs_ = 0;
    QElapsedTimer steady_;
};

// The line in lower case through the code page 1251 table (Cyrillic too).
QByteArray LowerCp1251(const QByteArray &line);
// A text that every match of the pattern contains (the longest such run of
// plain characters outside groups and classes), in code page 1251; empty
// when none of at least one character can be read from the pattern.
QByteArray RequiredLiteral(const QString &pattern);
