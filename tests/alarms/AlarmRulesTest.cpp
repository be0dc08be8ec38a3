// Alarms.ini: what is saved reads back the same; what cannot come back is
// refused at Save naming the row; a damaged or oversized file gives one
// warning naming the file and the rules that could be read.
#include "alarms/core/AlarmRules.h"
#include "alarms/core/AlarmDay.h"
#include "alarms/core/AlarmMatcher.h"

#include "TestFiles.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

// The text is taken as raw bytes, so a test can give code page letters as escapes such as "\xc0".
// With the defaults a rule is plain text, ignores case, is Major and asks for a notice.
AlarmRule rule(const char *text, bool regex = false, bool matchCase = false,
               AlarmSeverity s = AlarmSeverity::Major, bool notify = true)
{
    return AlarmRule{QByteArray(text), regex, matchCase, s, notify};
}

} // namespace

TEST(AlarmRules, SavedRulesReadBackTheSame)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(AlarmsIniName);
    const QList<AlarmRule> rules = {
        rule("TRUNK DOWN"),
        rule("ALM [0-9]+ POWER", true, true, AlarmSeverity::Critical, true),
        rule("\xc0\xc2\xc0\xd0\xc8\xdf", false, false, AlarmSeverity::Minor, false), // "АВАРИЯ"
        rule("card.*fail", true, false, AlarmSeverity::Warning, false),
    };
    ASSERT_EQ(SaveAlarmsIni(path, rules), QString());
    // The fields are text, regex, match case, severity and notify, each closed by its own caret.
    // The first record takes 25 bytes with its CR LF, so the two more in left(27) show that the
    // next rule starts right behind it.
    EXPECT_EQ(ReadFile(path).left(27), QByteArray("TRUNK DOWN^0^0^Major^1^\r\nAL"));
    const AlarmsLoad l = LoadAlarmsIni(path);
    EXPECT_TRUE(l.found);
    EXPECT_EQ(l.warning, QString());
    EXPECT_EQ(l.rules, rules);
}

TEST(AlarmRules, SaveRefusesNamingTheRowAndWritesNothing)
{
    struct Case {
        const char *name;
        AlarmRule bad;
        const char *says;
    } cases[] = {
        {"empty text", rule(""), "the text is empty"},
        {"caret", rule("A^B"), "\"^\", CR or LF"},
        {"line feed", rule("A\nB"), "\"^\", CR or LF"},
        {"bad regex", rule("ALM (12", true), "regular expression is not valid"},
        {"bad class", rule("[z-a]", true), "regular expression is not valid"},
        // These match an empty text, so every line would be an alarm.
        {"empty match", rule("X*", true), "matches every line"},
        {"empty group", rule("(LOS|)", true), "matches every line"},
        {"anchor", rule("\\A", true), "matches every line"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(AlarmsIniName);
        WriteFile(path, "OLD^0^0^Major^1^\r\n");
        const QString refusal = SaveAlarmsIni(path, {rule("FINE"), rule("ALSO FINE"), c.bad});
        EXPECT_TRUE(refusal.startsWith("Alarm rule 3: ")) << refusal.toStdString();
        EXPECT_TRUE(refusal.contains(c.says)) << refusal.toStdString();
        EXPECT_EQ(ReadFile(path), QByteArray("OLD^0^0^Major^1^\r\n"));
    }
    // The same text as a plain text is fine.
    EXPECT_EQ(AlarmRulesRefusal({rule("ALM (12", false)}), QString());
}

TEST(AlarmRules, DamagedLinesAreLeftOutWithOneWarningNamingTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(AlarmsIniName);
    WriteFile(path, "GOOD ONE^0^0^Major^1^\r\n"
                    "short^0^0^\r\n"                   // 2: fields missing
                    "X^0^0^Severe^1^\r\n"              // 3: unknown severity
                    "X^yes^0^Major^1^\r\n"             // 4: a flag that is not 0 or 1
                    "^0^0^Major^1^\r\n"                // 5: empty text
                    "(unclosed^1^0^Major^1^\r\n"       // 6: bad regex
                    "\r\n"                             // blank: no rule, no damage
                    "GOOD TWO^1^1^Critical^0^\n"       // LF only
                    "GOOD THREE^0^0^Warning^0^extra"); // no final line end, extra field
    const AlarmsLoad l = LoadAlarmsIni(path);
    ASSERT_EQ(l.rules.size(), 3);
    EXPECT_EQ(l.rules[1], rule("GOOD TWO", true, true, AlarmSeverity::Critical, false));
    EXPECT_TRUE(l.warning.contains(path)) << l.warning.toStdString();
    EXPECT_TRUE(l.warning.contains("5 damaged lines (2, 3, 4, 5, 6) were left out"))
        << l.warning.toStdString();
    EXPECT_TRUE(l.warning.contains("with the 3 rules")) << l.warning.toStdString();
}

TEST(AlarmRules, AHugeFileIsReadUpToTheCap)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(AlarmsIniName);
    QByteArray big;
    // The running size goes into each text, so no two rules are alike. A line takes only some 22
    // to 27 bytes, so the part of the file within the byte cap still holds more rules than
    // AlarmsMaxRules, and both limits come into play.
    while (big.size() < 3 * AlarmsMaxFileBytes)
        big += "FAULT " + QByteArray::number(big.size()) + "^0^0^Minor^0^\r\n";
    WriteFile(path, big);
    const AlarmsLoad l = LoadAlarmsIni(path);
    EXPECT_EQ(l.rules.size(), AlarmsMaxRules);
    EXPECT_TRUE(l.warning.contains("larger than 64 KiB")) << l.warning.toStdString();
    EXPECT_TRUE(l.warning.contains(path));

    // A missing file: no rules, no warning.
    const AlarmsLoad none = LoadAlarmsIni(dir.filePath("nothing.ini"));
    // A missing file is told apart by found alone, since an empty list with no warning could also
    // come from an empty file.
    EXPECT_FALSE(none.found);
    EXPECT_TRUE(none.rules.isEmpty());
    EXPECT_EQ(none.warning, QString());
}

TEST(AlarmMatcher, PlainAndRegexRulesWithCaseAndTheMostSevereWins)
{
    // match() gives the index of the winning rule in this list, or -1 for none, so the numbers at
    // the right are what the cases below expect. "CARD 7 ALM 3 POWER" fits rules 1 and 2 and gives
    // 2, because Critical outranks Warning although rule 1 comes first.
    AlarmMatcher m({
        rule("trunk down", false, false, AlarmSeverity::Minor),               // 0
        rule("CARD", false, true, AlarmSeverity::Warning),                    // 1
        rule("ALM [0-9]+ POWER", true, true, AlarmSeverity::Critical),        // 2
        rule("fan\\s+fail", true, false, AlarmSeverity::Major),               // 3
        rule("\xe0\xe2\xe0\xf0\xe8\xff", false, false, AlarmSeverity::Major), // "авария"
    });
    struct Case {
        const char *line;
        int rule;
    } cases[] = {
        {"12:00 TRUNK DOWN GR 3", 0},
        {"card 7 removed", -1}, // case must match
        {"CARD 7 REMOVED", 1},
        {"ALM 12 POWER LOW", 2},
        {"alm 12 power low", -1},
        {"FAN   FAILURE SHELF 2", 3},
        {"CARD 7 ALM 3 POWER", 2},         // Warning and Critical: Critical
        {"\xc0\xc2\xc0\xd0\xc8\xdf 5", 4}, // upper-case Cyrillic, rule in lower case
        {"", -1},
        {"CALL 00001 2345 -> 0044 RECORD OK", -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(m.match(QByteArray(c.line)), c.rule) << c.line;
}

TEST(AlarmMatcher, ARunawayPatternIsBoundedAndSwitchedOff)
{
    AlarmMatcher m({rule("TRUNK DOWN"), rule("(a|aa)+$", true), rule("(\\w+\\s?)+$", true),
                    rule("card [0-9]+", true)});
    // The run of a's can be shared out among the repeats of either group in a huge number of ways,
    // and the "!" keeps "$" from ever fitting. A backtracking engine tries them in turn before it
    // gives up, so the cost grows explosively with the length of the run.
    const QByteArray evil = QByteArray(40, 'a') + "!";
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(m.match(evil), -1);
    // Without the watch, 100 such lines take seconds (about 60 ms each).
    EXPECT_LT(t.elapsed(), 1000);
    // These are indexes into the list given to the matcher: the two nested repeats. The plain rule
    // 0 and the simple expression 3 stay on.
    EXPECT_EQ(m.switchedOff(), (QList<int>{1, 2}));
    // The news is handed out once: the first call returns true and clears it, so a caller that
    // asks after each line reports the switch-off a single time.
    EXPECT_TRUE(m.takeSwitchedOffNews());
    EXPECT_FALSE(m.takeSwitchedOffNews());
    // The others keep working.
    EXPECT_EQ(m.match("TRUNK DOWN"), 0);
    // The rule behind the two switched-off ones still answers as 3, so switching off does not
    // renumber the list.
    EXPECT_EQ(m.match("CARD 12 out"), 3);
}

TEST(AlarmMatcher, TheTextEveryMatchMustHold)
{
    struct Case {
        const char *pattern;
        const char *literal;
    } cases[] = {
        {"ALM 12 TRUNK GR [0-9]+ DOWN", "ALM 12 TRUNK GR "},
        {"E1 (LOS|AIS|RAI) ON PORT [0-9]+", " ON PORT "},
        {"SLIPS? EXCEEDED", " EXCEEDED"},
        {"CARD\\.FAIL", "CARD.FAIL"},
        {"\\AALM 9[0-9] ", "ALM 9"},
        {"fan\\s+fail", "fail"},
        {"ab{2,3}cd", "cd"},
        {"LOS|AIS", ""},    // either may stand alone
        {"(?x) A B C", ""}, // blanks mean nothing here
        {"[A-Z]+", ""},
        // Escapes with arguments stand for characters, not for their digits.
        {"LOS\\x20ON PORT", "ON PORT"},
        {"\\x41LARM ON", "LARM ON"},
        {"ALARM\\040ON", "ALARM"},
        {"AL\\x{41}RM", "AL"},
        {"\\pLARM ON", "ARM ON"},
        {"\\p{Lu}LARM ON", "LARM ON"},
        {"\\QA.B\\E", ""},
        {"\\cJX ALARM", "X ALARM"},
        {"ALARM[[:space:]]ON", "ALARM"},
        {"ALARM[]x]+ON", "ALARM"},
        {"ALARM(a[)]b)ON", "ALARM"},
        {"CARD a+ FAIL", "CARD a"},
        {"ALARM}ON", "ALARM}ON"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RequiredLiteral(QString::fromLatin1(c.pattern)), QByteArray(c.literal))
            << c.pattern;
    // Each of these valid patterns matches its line through the matcher.
    const struct {
        const char *pattern, *line;
    } hits[] = {{"LOS\\x20ON PORT", "E1 LOS ON PORT 3"}, {"\\x41LARM ON", "ALARM ON SHELF 2"},
                {"ALARM\\040ON", "ALARM ON SHELF 2"},    {"ALARM[[:space:]]ON", "ALARM ON SHELF 2"},
                {"\\pLARM ON", "ALARM ON SHELF 2"},      {"(A)?(?(1)LARM|B) ON|ZZZZ", "ALARM ON"}};
    for (const auto &h : hits) {
        AlarmMatcher one({rule(h.pattern, true, true), rule("[0-9]+ FAIL", true, true)});
        EXPECT_EQ(one.match(h.line), 0) << h.pattern;
        EXPECT_EQ(one.match("CARD 12 FAIL"), 1) << h.pattern;
    }
    // A conditional group counts the groups of its own pattern, not of the
    // patterns tried beside it.
    AlarmMatcher cond({rule("(Z)?[0-9]+", true, true), rule("(A)?(?(1)LARM|B) ON", true, true)});
    EXPECT_EQ(cond.match("ALARM ON"), 1);
    // Lines the table passes over and lines it must not.
    AlarmMatcher m({rule("E1 (LOS|AIS) ON PORT [0-9]+", true, true),
                    rule("\xe0\xe2\xe0\xf0\xe8\xff"), rule("CLOCK", false, true)});
    EXPECT_EQ(m.match("E1 AIS ON PORT 7"), 0);
    EXPECT_EQ(m.match("E1 XYZ ON PORT 7"), -1);
    EXPECT_EQ(m.match("\xc0\xc2\xc0\xd0\xc8\xdf!"), 1);
    EXPECT_EQ(m.match("clock"), -1);
    EXPECT_EQ(m.match("CALL 00012 EXT 2345 TRK 017 DIAL 00447946 DUR 12 CLEAR"), -1);
}

// The guard holds on every path: a rule slow on each line but far from a
// runaway is caught on the live path, a runaway one while the alarm list of
// a day is read, and one within the limit per line but costly over a second
// once its budget for that second is spent.
TEST(AlarmMatcher, SlowRulesAreSwitchedOffOnEveryPath)
{
    const QByteArray call = "CALL 00012 EXT 2345 TRK 017 DIAL 00447946 DUR 12 CLEAR";
    AlarmMatcher live({rule("TRUNK DOWN"), rule("(\\w*\\W*){6}[QZ]", true)});
    // On an idle machine the per-line limit catches it on the first line;
    // where it runs a little quicker than that limit (another processor, a
    // machine busy elsewhere), the budget of a second catches it within
    // some thousand lines. Either way it is caught, and the plain rule is not.
    int tried = 0;
    while (live.switchedOff().isEmpty() && tried < 5000) {
        live.match(call);
        ++tried;
    }
    EXPECT_EQ(live.switchedOff(), QList<int>{1}) << "after " << tried << " lines";
    // The limits of one line, on a set clock: each reading of it 150 µs
    // later is a rule far over both limits, switched off at its first line;
    // 80 µs makes the line slow but the rule, timed alone, within its limit
    // (kept); 30 µs a reading is well within both.
    for (const auto &[stepNs, off] :
         {std::pair{150000, true}, std::pair{80000, false}, std::pair{30000, false}}) {
        AlarmMatcher m({rule("TRUNK DOWN"), rule("X+Y", true)});
        qint64 ns = 0;
        m.nanoClock = [&ns, step = stepNs] { return ns += step; };
        m.setRules(m.rules());
        EXPECT_EQ(m.match("XXXY"), 1) << stepNs; // the line it was slow on still counts
        EXPECT_EQ(m.switchedOff(), off ? QList<int>{1} : QList<int>{}) << stepNs;
        EXPECT_EQ(m.match("XXXY"), off ? -1 : 1) << stepNs;
        EXPECT_EQ(m.match("GR 3 TRUNK DOWN"), 0);
    }
    EXPECT_EQ(live.match("GR 3 TRUNK DOWN"), 0);

    QByteArray capture;
    for (int i = 0; i < 200; ++i)
        capture += QByteArray(40, 'a') + "!\r\nGR 3 TRUNK DOWN\r\n";
    AlarmMatcher day({rule("TRUNK DOWN"), rule("(\\w+\\s?)+$", true)});
    QElapsedTimer t;
    t.start();
    const QList<AlarmDayRow> rows = AlarmDayRows(capture, day, {});
    EXPECT_EQ(day.switchedOff(), QList<int>{1});
    EXPECT_EQ(rows.size(), 200);  // the other rule still lists its lines
    EXPECT_LT(t.elapsed(), 5000); // unguarded, about 12 s

    // 50 µs for each expression tried on its clock: within the limit per
    // line, over the budget of a second after 4000 lines.
    AlarmMatcher steady({rule("CARD [0-9]+ FAIL", true), rule("TRUNK DOWN")});
    qint64 ns = 0;
    steady.nanoClock = [&ns] { return ns += 50000; };
    steady.setRules(steady.rules());
    int lines = 0;
    while (steady.switchedOff().isEmpty() && lines < 10000) {
        EXPECT_EQ(steady.match("CARD 7 FAIL"), steady.switchedOff().isEmpty() ? 0 : -1);
        ++lines;
    }
    EXPECT_EQ(steady.switchedOff(), QList<int>{0});
    EXPECT_GT(lines, 3000);
    EXPECT_LE(lines, 4001);
    EXPECT_EQ(steady.match("GR 3 TRUNK DOWN"), 1);
    // Slower than the budget only across seconds: never switched off.
    AlarmMatcher spread({rule("CARD [0-9]+ FAIL", true)});
    qint64 ns2 = 0;
    spread.nanoClock = [&ns2] { return ns2 += 50000; };
    spread.setRules(spread.rules());
    for (int i = 0; i < 10000; ++i) {
        spread.match("CARD 7 FAIL");
        if (i % 1000 == 0)
            ns2 += 1000000000; // the next line a second later
    }
    EXPECT_TRUE(spread.switchedOff().isEmpty());
}

// The budget of a second catches only a rule slow on each line: a quick
// rule tried on every line of a flood spends as much as a slow one on a few
// lines, and must keep watching.
TEST(AlarmMatcher, TheBudgetOfASecondSparesAQuickRuleInAFlood)
{
    struct Case {
        qint64 nsPerTry;
        int lines;
        bool off;
    } cases[] = {{5000, 150000, false}, {4700, 190000, false}, {25000, 20000, true}};
    for (const Case &c : cases) {
        AlarmMatcher m({rule("TRUNK DOWN"), rule("(\\w+\\s?)+$", true)});
        qint64 ns = 0;
        m.nanoClock = [&ns, &c] { return ns += c.nsPerTry; };
        m.setRules(m.rules());
        for (int i = 0; i < c.lines; ++i)
            m.match("CALL 00012 EXT 2345 TRK 017 DIAL 00447946 DUR 12 CLEAR");
        EXPECT_EQ(!m.switchedOff().isEmpty(), c.off) << c.nsPerTry;
        EXPECT_EQ(m.match("GR 3 TRUNK DOWN"), 0);
    }
}

// A rules file as an editor writes it in UTF-8, with or without the byte
// order mark, is read as UTF-8: its rules match the exchange's code page
// 1251 lines. A text the code page lacks is a damaged line, warned about;
// a file in code page 1251 stays as it is read. Every line end the archive
// viewer knows ends a rule.
TEST(AlarmRules, UnicodeFilesAndEveryLineEndAreRead)
{
    const QByteArray cyrUtf8 = "\xd0\x90\xd0\x92\xd0\x90\xd0\xa0\xd0\x98\xd0\xaf"; // АВАРИЯ
    const QByteArray cyr1251 = "\xc0\xc2\xc0\xd0\xc8\xdf";
    struct Case {
        const char *name;
        QByteArray file;
        int rules;
        bool warned;
    } cases[] = {
        {"utf-8 with bom", "\xef\xbb\xbf" + cyrUtf8 + "^0^0^Major^1^\r\nFAN^0^0^Minor^0^\r\n", 2,
         false},
        {"utf-8",
         cyrUtf8 + " \xc2\xab"
                   "1\xc2\xbb^0^0^Major^1^\nFAN^0^0^Minor^0^\n",
         2, false},
        {"utf-8 beyond the code page", cyrUtf8 + "^0^0^Major^1^\r\n\xe6\x97\xa5^0^0^Major^1^\r\n",
         1, true},
        {"code page 1251", cyr1251 + "^0^0^Major^1^\r\nFAN^0^0^Minor^0^\r\n", 2, false},
        {"lone CR", cyr1251 + "^0^0^Major^1^\rFAN^0^0^Minor^0^\r", 2, false},
        {"CR CR LF", cyr1251 + "^0^0^Major^1^\r\r\nFAN^0^0^Minor^0^", 2, false},
        {"utf-16 with bom",
         [] {
             const QString t = QStringLiteral("\u0410\u0412\u0410\u0420\u0418\u042f^0^0^Major^1^"
                                              "\r\njunk\r\nFAN^0^0^Minor^0^\r\n");
             return QByteArray("\xff\xfe") +
                    QByteArray(reinterpret_cast<const char *>(t.utf16()), t.size() * 2);
         }(),
         2, true},
        {"utf-16 big-endian, no bom",
         [] {
             QByteArray b;
             for (QChar ch : QStringLiteral("\u0410\u0412\u0410\u0420\u0418\u042f^0^0^Major^1^\n"))
                 b += char(ch.unicode() >> 8), b += char(ch.unicode() & 0xff);
             return b;
         }(),
         1, false},
        {"utf-16 little-endian, no bom",
         [] {
             QByteArray b;
             for (QChar ch : QStringLiteral("\u0410\u0412\u0410\u0420\u0418\u042f^0^0^Major^1^\n"))
                 b += char(ch.unicode() & 0xff), b += char(ch.unicode() >> 8);
             return b;
         }(),
         1, false},
        // A line added from a UTF-8 terminal to a file in code page 1251.
        {"one utf-8 line", cyrUtf8 + "^0^0^Major^1^\r\n\xc2\xc5\xcd\xd2^0^0^Minor^0^\r\n", 2,
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(AlarmsIniName);
        WriteFile(path, c.file);
        const AlarmsLoad l = LoadAlarmsIni(path);
        ASSERT_EQ(l.rules.size(), c.rules) << l.warning.toStdString();
        EXPECT_EQ(!l.warning.isEmpty(), c.warned) << l.warning.toStdString();
        if (c.warned)
            EXPECT_TRUE(l.warning.contains(path));
        if (c.warned) { // a Save of a change keeps the lines left out, never with NULs
            AlarmsLoad read = l;
            ASSERT_EQ(SaveChangedAlarmsIni(read, l.rules.mid(0, 1)), QString());
            EXPECT_FALSE(ReadFile(path).contains('\0'));
        }
        AlarmMatcher m(l.rules);
        EXPECT_EQ(m.match("SHELF 2 " + cyr1251 +
                          " \xab"
                          "1\xbb"),
                  0);
    }

    // The line the operator did not touch never blocks a Save of another
    // change, and is written in the code page.
    QTemporaryDir dir;
    const QString path = dir.filePath(AlarmsIniName);
    WriteFile(path, "\xc2\xc5\xcd\xd2^0^0^Minor^0^\r\nFAN^0^0^Minor^0^\r\n" + cyrUtf8 +
                        "^0^0^Major^1^\r\n");
    AlarmsLoad l = LoadAlarmsIni(path);
    ASSERT_EQ(l.rules.size(), 3);
    QList<AlarmRule> edited = l.rules;
    edited.removeAt(1);
    EXPECT_EQ(SaveChangedAlarmsIni(l, edited), QString());
    EXPECT_EQ(ReadFile(path), "\xc2\xc5\xcd\xd2^0^0^Minor^0^\r\n" + cyr1251 + "^0^0^Major^1^\r\n");
}
