// The alarm matcher against the plain way: rules (plain texts and regular
// expressions) and lines are built from the input out of pieces that
// exchange reports and rules files hold, and the matcher's verdict (its
// table of pieces, its needles, its joined expression) must be the one a
// plain QRegularExpression or substring search over every rule gives.
#include "alarms/core/AlarmMatcher.h"
#include "common/core/Cp1251.h"

#include <QRegularExpression>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{

// Pattern pieces: text, escapes that write characters, classes, groups,
// quantifiers, anchors, references, inline options and conditionals.
const char *const PatternPieces[] = {"ALARM",
                                     "alarm",
                                     "LOS",
                                     " ON ",
                                     "PORT",
                                     "CARD",
                                     "FAIL",
                                     "E1",
                                     " ",
                                     "-",
                                     "7",
                                     "12",
                                     "\xc0\xe2\xe0\xf0\xe8\xff",
                                     "\xe0\xe2\xe0\xf0\xe8\xff",
                                     "\\x20",
                                     "\\x41",
                                     "\\x{41}",
                                     "\\040",
                                     "\\101",
                                     "\\pL",
                                     "\\p{Lu}",
                                     "\\PL",
                                     "\\d",
                                     "\\w+",
                                     "\\s",
                                     "\\S",
                                     "\\b",
                                     "\\A",
                                     "\\Q.\\E",
                                     "\\cJ",
                                     "\\.",
                                     "\\-",
                                     "\\ ",
                                     "[[:space:]]",
                                     "[[:alpha:]]+",
                                     "[]A]",
                                     "[^ ]",
                                     "[0-9]+",
                                     "[A-Z]",
                                     "(LOS|AIS)",
                                     "(A)",
                                     "(?:ON)",
                                     "(?i)",
                                     "(?-i)",
                                     "(?(1)LARM|B)",
                                     "\\1",
                                     "\\g1",
                                     "(?<n>E)",
                                     "\\k<n>",
                                     "(?=A)",
                                     "(?!X)",
                                     "*",
                                     "+",
                                     "?",
                                     "{2}",
                                     "{1,3}",
                                     "{,2}",
                                     "*?",
                                     "++",
                                     ".",
                                     "^",
                                     "$",
                                     "|",
                                     "}",
                                     "]",
                                     "{",
                                     "\\N",
                                     "\\K",
                                     "(?x)",
                                     "#"};
// Line pieces: the same words, blanks and bytes of the code page.
const char *const LinePieces[] = {"ALARM",
                                  "alarm",
                                  "LOS",
                                  "ON",
                                  "PORT",
                                  "CARD",
                                  "FAIL",
                                  "E1",
                                  " ",
                                  " ",
                                  "-",
                                  "7",
                                  "12",
                                  "\xc0\xe2\xe0\xf0\xe8\xff",
                                  "\xe0\xe2\xe0\xf0\xe8\xff",
                                  "A",
                                  "B",
                                  "L",
                                  "X",
                                  "\t",
                                  ".",
                                  "]",
                                  "}",
                                  "#",
                                  "\xa8",
                                  "\xb8",
                                  "\xb5",
                                  "\xdf",
                                  "\xff",
                                  "\x80",
                                  "LARM",
                                  "AIS"};

// Hands out the fuzz input one byte at a time without owning it, so the input must outlive the
// Reader. Past the end, next() returns 0 and leaves the position alone. Counts and choices can
// therefore be read with no length check, and the null pointer of an empty input is never
// followed. Loops have to test more(), since next() gives no sign that the bytes have run out.
struct Reader {
    const uint8_t *p;
    size_t n, at = 0;
    bool more() const { return at < n; }
    uint8_t next() { return at < n ? p[at++] : 0; }
};

// Joins up to count pieces, each chosen by one input byte modulo the table's size, which N takes
// from the array itself. With LinePieces the bytes 0, 8, 4 give "ALARM PORT". The result is
// shorter than asked for, or empty, when the input ends first. Adding or reordering pieces changes
// what a stored input builds.
template <size_t N> QByteArray build(Reader &in, const char *const (&pieces)[N], int count)
{
    QByteArray out;
    for (int i = 0; i < count && in.more(); ++i)
        out += pieces[in.next() % N];
    return out;
}

// The reference verdict for one rule, worked out afresh on each call with nothing kept between
// calls. The line comes in already decoded and the rule's text is decoded here the same way, so
// ignoring case also works on letters outside ASCII.
bool plainMatch(const AlarmRule &r, const QString &line)
{
    if (r.regex) {
        const QRegularExpression re(DecodeCp1251(r.text),
                                    r.matchCase ? QRegularExpression::NoPatternOption
                                                : QRegularExpression::CaseInsensitiveOption);
        return re.match(line).hasMatch();
    }
    // A plain rule's text is taken literally: the "." piece matches just a dot here, while in a
    // regular expression it stands for a character.
    return line.contains(DecodeCp1251(r.text),
                         r.matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive);
}

} // namespace

// Spends the input in order: a byte for the number of rules, then for each rule a kind byte, a
// piece count and its pieces, and whatever is left becomes lines. Each line is judged by the
// matcher and by plainMatch over the rules, and a difference aborts the run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Reader in{data, size};
    QList<AlarmRule> rules;
    const int ruleCount = 1 + in.next() % 5;
    for (int i = 0; i < ruleCount && in.more(); ++i) {
        // Bit 0 makes the rule a regular expression, bit 1 makes it match case, and the higher
        // bits choose the severity. A kind of 7 sets both and gives severity 1 %
        // AlarmSeverityCount.
        const uint8_t kind = in.next();
        AlarmRule r;
        r.regex = kind & 1;
        r.matchCase = kind & 2;
        r.severity = AlarmSeverity((kind >> 2) % AlarmSeverityCount);
        // The piece count is an argument, so its byte is read before build() takes the bytes of
        // the pieces.
        r.text = r.regex ? build(in, PatternPieces, 1 + in.next() % 6)
                         : build(in, LinePieces, 1 + in.next() % 3);
        // A refused rule still uses up its turn, so fewer than ruleCount rules may remain, or
        // none.
        if (!AlarmRuleProblem(r).isEmpty())
            continue; // the reader and Save refuse it
        rules << r;
    }
    if (rules.isEmpty())
        return 0;
    // One matcher serves all the lines of an input, so a verdict wrongly swayed by an earlier line
    // also shows as a difference.
    AlarmMatcher m(rules);
    while (in.more()) {
        // The count byte is used up even when no piece follows, so the loop always ends, and the
        // last line may be an empty one.
        const QByteArray line = build(in, LinePieces, 1 + in.next() % 12);
        const QString decoded = DecodeCp1251(line);
        int want = -1;
        // The lowest severity value wins, and the strict comparison leaves a tie with the earlier
        // rule. If three rules with severities 2, 1, 1 all match, want goes from 0 to 1 and stays
        // there. Severity is tested first, so no pattern is compiled for a rule that could not
        // win.
        for (int i = 0; i < rules.size(); ++i)
            if ((want < 0 || rules[i].severity < rules[want].severity) &&
                plainMatch(rules[i], decoded))
                want = i;
        const int got = m.match(line);
        // Asked after match(), so an entry that this very line adds to switchedOff() already
        // excuses the difference.
        if (got != want && m.switchedOff().isEmpty()) {
            std::fprintf(stderr, "line \"%s\": matcher %d, plain %d\n", line.constData(), got,
                         want);
            // Rules are printed in list order from 0, so the two numbers above can be looked up by
            // counting. No piece holds a zero byte, so %s prints each text whole.
            for (const AlarmRule &r : rules)
                std::fprintf(stderr, "  rule \"%s\" regex %d case %d severity %d\n",
                             r.text.constData(), r.regex, r.matchCase, int(r.severity));
            std::abort();
        }
    }
    return 0;
}
