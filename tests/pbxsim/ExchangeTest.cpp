// The exchange's dialogue: what the console sends and exactly what it gets
// back. Every case runs with the input whole and split at every byte, since
// the line delivers keys in any grouping.

#include "Exchange.h"

#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <ostream>

namespace
{

// Output is pulled: take() removes what it returns, and a long dump moves on only as it is taken.
// The limit of 16 MiB is far above what these tests produce, so one call empties the exchange.
QByteArray drain(Exchange &e)
{
    return e.output().take(1 << 24);
}

// Each call starts from new memory and a new exchange, so numbering, login and written bytes
// cannot leak from one run to the next. A negative split sends the input in one piece; otherwise
// split must lie within the input. Both pieces go in before any output is taken.
QByteArray run(const QByteArray &input, const ExchangeOptions &options = {}, int split = -1)
{
    ExchangeMemory memory;
    Exchange exchange(memory, options);
    if (split < 0) {
        exchange.receive(input);
    } else {
        exchange.receive(QByteArrayView(input).first(split));
        exchange.receive(QByteArrayView(input).sliced(split));
    }
    return drain(exchange);
}

// One row of the table: the keys sent and the complete output expected for them, echo included.
// The comparison is for equality, so an extra or missing line end fails the case.
struct DialogueCase {
    const char *name;
    QByteArray input;
    QByteArray expected;
    ExchangeOptions options = {};
};

// A case is shown by its name: its bytes hold pointers, which differ from
// build to build and would change the names CTest gives the cases.
void PrintTo(const DialogueCase &c, std::ostream *os)
{
    *os << c.name;
}

// Lets a table row change single options inside its braces. The parameter is a plain function
// pointer, so only lambdas without captures fit.
ExchangeOptions with(void (*set)(ExchangeOptions &))
{
    ExchangeOptions o;
    set(o);
    return o;
}

// Follows the last line of a finished command: its line end, an empty line and the prompt. A
// pending question is not followed by it, and an empty input line gets just a line end and the
// prompt.
const QByteArray End = "\r\n\r\n>";

// The completion number goes up by one per command, failed ones included. Answers to a question
// take no number of their own: in WriteConfirmed the "y." still belongs to 0001 and the next read
// is 0002. With dropEvery at 2, the second command keeps its text and prompt but loses its **RC
// line.
std::vector<DialogueCase> dialogueCases()
{
    // The line as untouched memory gives it, with 22 at 2345. After the write of 53, the expected
    // line is the 9 characters " 2345  53" followed by this line from index 9 on, which shows that
    // the other 15 bytes kept their values.
    const QByteArray gr2345 = ExchangeMemory().dumpLine(0x2345);
    // A command ends at "." or CR, and the LF after a CR must not count as a second, empty line,
    // even when the two arrive apart. The echo keeps the keys as typed, backspace included, but
    // leaves out ESC and the password. In EscForgetsTypedKeys the string is cut after \x1b because
    // the compiler would read the "f" of "force" as a further hex digit. In the silent case the
    // password text is echoed too, since no question was asked.
    return {
        {"ForceExtension", "force ext nr 2345 oos.",
         "force ext nr 2345 oos.\r\nEXT 2345 FORCED OUT OF SERVICE\r\n**RC 0001 E0" + End},
        {"ForceExtensionIns", "FORCE  EXT NR 2345 INS.",
         "FORCE  EXT NR 2345 INS.\r\nEXT 2345 RETURNED TO SERVICE\r\n**RC 0001 E0" + End},
        {"ForceTrunk", "force trk nr 12 oos.force trk nr 12 ins.",
         "force trk nr 12 oos.\r\nTRK 12 FORCED OUT OF SERVICE\r\n**RC 0001 E0" + End +
             "force trk nr 12 ins.\r\nTRK 12 RETURNED TO SERVICE\r\n**RC 0002 E0" + End},
        {"ForceTrunkWithoutNumber", "force trk nr  oos.",
         "force trk nr  oos.\r\n**RC 0001 E4 SYNTAX ERROR" + End},
        {"ForceHexExtension", "force ext nr 12AB oos.",
         "force ext nr 12AB oos.\r\n**RC 0001 E5 INVALID EXTENSION NUMBER" + End},
        {"MonitorStartAndStop", "mw 3 cd5 D06E.mw 3 cd5.mw 3 cd5.",
         "mw 3 cd5 D06E.\r\nMONITOR TASK 3 ON CD5 D06E STARTED\r\n**RC 0001 E0" + End +
             "mw 3 cd5.\r\nMONITOR TASK 3 STOPPED\r\n**RC 0002 E0" + End +
             "mw 3 cd5.\r\nMONITOR TASK 3 NOT ACTIVE\r\n**RC 0003 E0" + End},
        {"MonitorTrunk", "mw 7 cd4 ae76.",
         "mw 7 cd4 ae76.\r\nMONITOR TASK 7 ON CD4 AE76 STARTED\r\n**RC 0001 E0" + End},
        {"MonitorTaskOutOfRange", "mw 8 cd4 AE76.",
         "mw 8 cd4 AE76.\r\n**RC 0001 E4 SYNTAX ERROR" + End},
        {"ReadOneAddress", "gr cd1 2345.", "gr cd1 2345.\r\n" + gr2345 + "\r\n**RC 0001 E0" + End},
        {"WriteConfirmed", "gw cd1 2345 53.y.gr cd1 2345.",
         "gw cd1 2345 53.\r\nCD1 2345  OLD 22  NEW 53\r\nCONFIRM WRITE (Y/N) ?\r\n"
         "y.\r\nCD1 2345 WRITTEN\r\n**RC 0001 E0" +
             End + "gr cd1 2345.\r\n 2345  53" + gr2345.mid(9) + "\r\n**RC 0002 E0" + End},
        {"WriteRefused", "gw cd1 2345 5.n.gr cd1 2345.",
         "gw cd1 2345 5.\r\nCD1 2345  OLD 22  NEW 05\r\nCONFIRM WRITE (Y/N) ?\r\n"
         "n.\r\nWRITE CANCELLED\r\n**RC 0001 E10 NOT CONFIRMED" +
             End + "gr cd1 2345.\r\n" + gr2345 + "\r\n**RC 0002 E0" + End},
        {"WriteBadData", "gw cd1 2345 5X.", "gw cd1 2345 5X.\r\n**RC 0001 E5 INVALID DATA" + End},
        {"ReadBackwardsRange", "gr cd1 2345 2300.",
         "gr cd1 2345 2300.\r\n**RC 0001 E8 INVALID RANGE" + End},
        {"LoginAccepted", "sl ol 5.vexa.",
         "sl ol 5.\r\nPASSWORD?\r\n\r\nWELCOME, LEVEL 5 SESSION OPEN\r\n**RC 0001 E0" + End},
        {"LoginRefused", "sl ol 5.vexx.",
         "sl ol 5.\r\nPASSWORD?\r\n\r\n**RC 0001 E2 PASSWORD INCORRECT" + End},
        {"LoginOwnPassword", "sl ol 5.Secret1\r",
         "sl ol 5.\r\nPASSWORD?\r\n\r\nWELCOME, LEVEL 5 SESSION OPEN\r\n**RC 0001 E0" + End,
         with([](ExchangeOptions &o) { o.password = "Secret1"; })},
        {"LoginWithoutQuestion", "sl ol 5.",
         "sl ol 5.\r\nLEVEL 5 SESSION ALREADY OPEN\r\n**RC 0001 E0" + End,
         with([](ExchangeOptions &o) { o.askLoginQuestion = false; })},
        {"LoginRequired", "gr cd1 2345.sl ol 5.vexa.force trk nr 1 oos.",
         "gr cd1 2345.\r\n**RC 0001 E3 NOT LOGGED ON" + End +
             "sl ol 5.\r\nPASSWORD?\r\n\r\nWELCOME, LEVEL 5 SESSION OPEN\r\n**RC 0002 E0" + End +
             "force trk nr 1 oos.\r\nTRK 1 FORCED OUT OF SERVICE\r\n**RC 0003 E0" + End,
         with([](ExchangeOptions &o) { o.requireLogin = true; })},
        {"Menu", "menu.\r",
         "menu.\r\nMAINTENANCE MENU\r\n 1  SYSTEM STATUS\r\n 2  ALARM LIST\r\n"
         " 3  TRAFFIC COUNTERS\r\nInput selection? (return to go back)  :  1\r\n\r\n\r\n>"},
        {"TypedLineWithCrLf", "force trk nr 5 oos\r\n",
         "force trk nr 5 oos\r\nTRK 5 FORCED OUT OF SERVICE\r\n**RC 0001 E0" + End},
        {"EmptyLine", "\r\n", "\r\n>"},
        {"Unknown", "hello.", "hello.\r\n**RC 0001 E1 UNKNOWN COMMAND" + End},
        {"BackspaceEditsTheLine", "force trk nr 9\b5 oos.",
         "force trk nr 9\b5 oos.\r\nTRK 5 FORCED OUT OF SERVICE\r\n**RC 0001 E0" + End},
        {"EscForgetsTypedKeys",
         "xyz\x1b"
         "force trk nr 5 oos.",
         "xyzforce trk nr 5 oos.\r\nTRK 5 FORCED OUT OF SERVICE\r\n**RC 0001 E0" + End},
        {"Silent", "sl ol 5.vexa.gr cd1 2345.", "sl ol 5.vexa.gr cd1 2345.",
         with([](ExchangeOptions &o) { o.silent = true; })},
        {"ErrorReplies", "force ext nr 2345 oos.gw cd1 2345 53.",
         "force ext nr 2345 oos.\r\n**RC 0001 E7 COMMAND REJECTED" + End +
             "gw cd1 2345 53.\r\n**RC 0002 E7 COMMAND REJECTED" + End,
         with([](ExchangeOptions &o) { o.errorReplies = true; })},
        {"DropEverySecondLastLine", "force trk nr 1 oos.force trk nr 2 oos.sl ol 5.",
         "force trk nr 1 oos.\r\nTRK 1 FORCED OUT OF SERVICE\r\n**RC 0001 E0" + End +
             "force trk nr 2 oos.\r\nTRK 2 FORCED OUT OF SERVICE" + End +
             "sl ol 5.\r\nPASSWORD?\r\n",
         with([](ExchangeOptions &o) { o.dropEvery = 2; })},
    };
}

// Adds nothing to the gtest base; it ties the case type to the suite name that TEST_P and the
// instantiation share.
class Dialogue : public testing::TestWithParam<DialogueCase>
{
};

TEST_P(Dialogue, WholeAndSplitAtEveryByte)
{
    const DialogueCase &c = GetParam();
    EXPECT_EQ(run(c.input, c.options), c.expected);
    // Splits at 0 and at the full size would repeat the whole run, so they are left out. The
    // assertion is fatal, so the first bad split is reported and not a long row of them.
    for (int split = 1; split < c.input.size(); ++split)
        ASSERT_EQ(run(c.input, c.options, split), c.expected) << "split at " << split;
}

// The case name becomes part of the test name, so it must be unique in the table and made of
// letters, digits and underscores, as gtest demands.
INSTANTIATE_TEST_SUITE_P(Exchange, Dialogue, testing::ValuesIn(dialogueCases()),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Exchange, PasswordIsNotEchoed)
{
    const QByteArray out =
        run("sl ol 5.Secret1.", with([](ExchangeOptions &o) { o.password = "Secret1"; }));
    EXPECT_FALSE(out.contains("Secret1"));
    // Without this check the test would also pass if the login had failed or given no output.
    EXPECT_TRUE(out.contains("SESSION OPEN"));
}

TEST(Exchange, LoginQuestionEndsTheText)
{
    // The console takes the login question as come when the third character
    // from the end of its screen text is the "?".
    const QByteArray out = run("sl ol 5.");
    // Guards the index below, which would be negative for a shorter output. The text ends in
    // "?\r\n", so the question mark is at size - 3.
    ASSERT_GE(out.size(), 3);
    EXPECT_EQ(out[out.size() - 3], '?');
}

TEST(Exchange, CompletionLinesAreShortAndEndInE0)
{
    const QByteArray out =
        run("force ext nr 2345 oos.force trk nr 99 ins.mw 0 cd5 CF29.gr cd1 2200.");
    int completions = 0;
    for (const QByteArray &line : out.split('\n')) {
        const QByteArray l = line.trimmed();
        if (l.startsWith("**RC")) {
            ++completions;
            // The trimmed line is "**RC 0001 E0", 12 characters, well inside the limits of 11 to
            // 41.
            EXPECT_TRUE(l.endsWith("E0")) << l.constData();
            EXPECT_LT(l.size(), 42);
            EXPECT_GT(l.size(), 10);
        }
    }
    // Four commands must give four completions; without the count, output with no **RC line would
    // pass.
    EXPECT_EQ(completions, 4);
}

TEST(Exchange, RangeDumpIsWholeLinesFollowedByCompletion)
{
    // The table T5691 range: 4 lines, the last at 5CA5, then the **RC line.
    const QByteArray out = run("gr cd1 5C75 5CB4.");
    const QList<QByteArray> lines = out.split('\n');
    // The split gives 8 parts: the echo, 4 dump lines, the completion, a lone CR and the prompt.
    ASSERT_GE(lines.size(), 7);
    EXPECT_EQ(lines[0], "gr cd1 5C75 5CB4.\r");
    const char *addresses[] = {"5C75", "5C85", "5C95", "5CA5"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(lines[1 + i].mid(1, 4), addresses[i]);
        EXPECT_EQ(lines[1 + i].size(), 70); // 69 characters and the CR
    }
    EXPECT_EQ(lines[5], "**RC 0001 E0\r");
}

TEST(Exchange, EscAbortsARunningDumpAfterTheLineInProgress)
{
    ExchangeMemory memory;
    Exchange exchange(memory);
    exchange.receive("gr cd1 BB2A C729.");
    QByteArray seen = exchange.output().take(200); // the echo and part of line 2
    exchange.receive("\x1b");
    seen += drain(exchange);
    const QList<QByteArray> lines = seen.split('\n');
    // The seven parts are the echo, three dump lines, the abort line, a lone CR and the prompt.
    // The abort is numbered 0002 although one command was sent.
    ASSERT_EQ(lines.size(), 7) << seen.constData();
    EXPECT_EQ(lines[1].mid(1, 4), "BB2A");
    EXPECT_EQ(lines[3].mid(1, 4), "BB4A");
    EXPECT_EQ(lines[3].size(), 70) << "the line under way is finished";
    EXPECT_EQ(lines[4], "**RC 0002 E9 DUMP ABORTED\r");
    EXPECT_FALSE(seen.contains("E0\r\n"));
    EXPECT_TRUE(seen.endsWith(">"));
}

TEST(Exchange, EscAfterTheDumpChangesNothing)
{
    ExchangeMemory memory;
    Exchange exchange(memory);
    exchange.receive("gr cd1 5C75 5CB4.");
    // The dump must be taken to its end first, or the ESC would abort it as in the test above.
    const QByteArray dump = drain(exchange);
    exchange.receive("\x1b");
    EXPECT_TRUE(drain(exchange).isEmpty());
    EXPECT_TRUE(dump.contains("**RC 0001 E0"));
}

TEST(Exchange, GarbageComesBeforeTheAnswerWithoutLineEnds)
{
    ExchangeOptions o;
    o.garbageEvery = 1;
    const QByteArray out = run("force trk nr 1 oos.", o);
    const QByteArray clean =
        "force trk nr 1 oos.\r\nTRK 1 FORCED OUT OF SERVICE\r\n**RC 0001 E0" + End;
    // The echo is 19 characters long and the 16 noise bytes follow it directly, before its line
    // end. Cutting out 19 to 34 must give back the normal answer.
    ASSERT_EQ(out.size(), clean.size() + 16);
    const QByteArray noise = out.mid(19, 16);
    EXPECT_FALSE(noise.contains('\r') || noise.contains('\n'));
    EXPECT_EQ(out.left(19) + out.mid(35), clean);
}

TEST(Exchange, ForceExtensionUpdatesStatusCellAndKnowsOnlyEquippedExtensions)
{
    ExchangeMemory memory;
    QTemporaryFile cos;
    ASSERT_TRUE(cos.open());
    cos.write("0345\t2345\r\n");
    // Closing flushes the text for loadCos; the file itself stays until the QTemporaryFile is
    // destroyed.
    cos.close();
    QString error;
    // Once a list is loaded, extensions outside it are refused. The other tests load none, and
    // there 2345 is accepted as it is.
    ASSERT_TRUE(memory.loadCos(cos.fileName(), &error));
    Exchange exchange(memory);
    exchange.receive("force ext nr 345 oos.");
    EXPECT_TRUE(drain(exchange).contains("EXT 345 FORCED OUT OF SERVICE"));
    // The exchange works on the caller's memory object, so the change is visible here at 0xCF29 +
    // 0x145 = 0xD06E.
    EXPECT_EQ(memory.byte(0xCF29 + 0x145), ExchangeMemory::StatusOutOfService);
    exchange.receive("force ext nr 346 oos.");
    EXPECT_TRUE(drain(exchange).contains("E6 EXTENSION NOT EQUIPPED"));
}

TEST(Exchange, LongLinesAreCutAtTheLimit)
{
    const QByteArray out = run(QByteArray(Exchange::MaxLineLength + 50, 'a') + ".");
    // Keys beyond the limit are not echoed either. The count works because the error reply has no
    // small "a" in it.
    EXPECT_EQ(out.count('a'), Exchange::MaxLineLength);
}

} // namespace
