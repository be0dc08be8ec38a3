/*
 * Plays the exchange's end of a maintenance line: it takes typed bytes, echoes them, and queues
 * the answers in an output buffer. receive() collects a line, handleLine() passes it on according
 * to what the last answer asked for (a command, a password, a write confirmation or a menu
 * choice), and command() picks the handler. Most answers leave through reply() or replyDump(),
 * which count them so that the options can add noise or drop a closing line at fixed intervals.
 * The state, the typed line and the pending write live between calls, so input may arrive in
 * pieces of any size.
 */
#include "Exchange.h"

#include <algorithm>

namespace
{

// Ends each finished answer; a question leaves it out, because the next line typed is its answer.
const QByteArray Prompt = ">";
const QByteArray CrLf = "\r\n";

// A hexadecimal address of 1 to 4 digits.
bool parseAddress(const QByteArray &word, int *value)
{
    // Four digits at most keep the value within FFFF, so the later casts to quint16 lose nothing.
    if (word.isEmpty() || word.size() > 4)
        return false;
    bool ok = false;
    *value = int(word.toUInt(&ok, 16));
    // After a bad digit *value has already been set to 0; a word of the wrong length leaves it
    // untouched.
    return ok;
}

// The digit limit also keeps the toInt() calls that follow from overflowing; the largest limit
// used here is 5.
bool isDecimal(const QByteArray &word, int maxDigits)
{
    if (word.isEmpty() || word.size() > maxDigits)
        return false;
    for (char c : word)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// Pads but never cuts: 31 becomes "001F".
QByteArray hex4(int value)
{
    return QByteArray::number(value, 16).toUpper().rightJustified(4, '0');
}
QByteArray hex2(int value)
{
    return QByteArray::number(value, 16).toUpper().rightJustified(2, '0');
}

} // namespace

Exchange::Exchange(ExchangeMemory &memory, ExchangeOptions options)
    : m_memory(memory), m_options(std::move(options))
{
}

QByteArray Exchange::defaultBanner()
{
    return "VEXA EXCHANGE  MAINTENANCE PORT 1\n"
           "SIMULATED SYSTEM, MEMORY 64K, CARD CD1\n"
           "TYPE help. FOR THE COMMAND LIST";
}

void Exchange::sendBanner(const QByteArray &text)
{
    QByteArray t = text;
    // A backslash followed by the letter n counts as a line break too, so a banner can be written
    // on one line. CR LF is then reduced to LF, or the split below would leave a CR at the end of
    // each line and the output would hold it twice.
    t.replace("\\n", "\n");
    t.replace("\r\n", "\n");
    QByteArray out = CrLf;
    for (const QByteArray &line : t.split('\n'))
        out += line + CrLf;
    out += CrLf + Prompt;
    m_output.append(out);
}

void Exchange::receive(QByteArrayView bytes)
{
    for (const char c : bytes) {
        const auto b = quint8(c);
        // The state stays as it is: ESC at a question drops the characters typed, but the question
        // still waits for its answer.
        if (b == 27) {
            // ESC stops a dump; otherwise it forgets the keys typed so far.
            if (m_output.hasAbortable() && m_output.abort())
                m_output.append(errorLine(9, "DUMP ABORTED") + CrLf + CrLf + Prompt);
            else
                m_line.clear();
        } else if (b == '\r' || b == '.') {
            // A full stop ends a line just as CR does, also at the password question, where
            // nothing is echoed. Sending both makes two lines: after "help." a CR is an empty line
            // and brings only a new prompt, but after a "gw" command it answers the confirmation
            // and cancels the write.
            if (b == '.' && m_state != State::Password)
                m_output.append(".");
            const QByteArray line = m_line;
            m_line.clear();
            handleLine(line);
        } else if (b == '\n') {
            // the LF of a CR LF line end
        } else if (b == 8 || b == 127) {
            // Nothing is echoed once the line is empty, so the cursor cannot back into the prompt.
            if (!m_line.isEmpty()) {
                m_line.chop(1);
                if (m_state != State::Password)
                    m_output.append("\b");
            }
        } else if (b >= 32 && m_line.size() < MaxLineLength) {
            // Characters past MaxLineLength are dropped without an echo; the line can still be
            // ended or shortened.
            m_line += c;
            if (m_state != State::Password)
                m_output.append(QByteArray(1, c));
        }
    }
}

void Exchange::handleLine(const QByteArray &line)
{
    // A silent exchange still echoes the keys, since receive() does that, but no line gets an
    // answer.
    if (m_options.silent)
        return;
    const State state = m_state;
    // Back to Command before the answer is looked at, so a question takes exactly one answer,
    // right or wrong. Handlers that ask something set the state again afterwards.
    m_state = State::Command;
    switch (state) {
    case State::Password:
        // Compared as typed: unlike commands and confirmations, the password is neither trimmed
        // nor put in lower case.
        if (line == m_options.password) {
            m_loggedOn = true;
            complete({"WELCOME, LEVEL " + m_loginLevel + " SESSION OPEN"});
        } else {
            fail(2, "PASSWORD INCORRECT");
        }
        return;
    case State::Confirm:
        confirmWrite(line.trimmed().toLower());
        return;
    case State::Menu:
        // The choice itself is ignored; whatever line is typed leads back to the prompt.
        m_output.append(CrLf + CrLf + Prompt);
        return;
    case State::Command:
        break;
    }
    // "GR  CD1 1F0" becomes gr, cd1, 1f0. The handlers rely on this and compare with lower-case
    // words only. Splitting an empty line gives one empty word, which the next check catches.
    const QByteArrayList words = line.simplified().toLower().split(' ');
    if (words.size() == 1 && words[0].isEmpty()) {
        m_output.append(CrLf + Prompt);
        return;
    }
    // Sees only non-empty command lines, in the case they were typed; passwords and confirmations
    // have returned before this point.
    if (m_options.trace)
        m_options.trace(line.simplified() + ".");
    command(words);
}

void Exchange::command(const QByteArrayList &words)
{
    const QByteArray &verb = words[0];
    // A malformed log-on such as "sl ol 12" falls through to the unknown command error, not to a
    // syntax error.
    if (verb == "sl" && words.size() == 3 && words[1] == "ol" && isDecimal(words[2], 1)) {
        m_loginLevel = words[2];
        if (!m_options.askLoginQuestion) {
            complete({"LEVEL " + m_loginLevel + " SESSION ALREADY OPEN"});
            return;
        }
        m_state = State::Password;
        reply({}, "PASSWORD?", true);
        return;
    }
    if (verb == "help") {
        complete({"COMMANDS:", "  sl ol N.                 LOG ON AT LEVEL N",
                  "  menu.                    MAINTENANCE MENU",
                  "  force ext nr N oos.      ALSO ins.; force trk nr N oos./ins.",
                  "  mw T cd5 ADDR.           MONITOR TASK T (cd4 FOR TRUNKS); mw T cd5. STOPS",
                  "  gr cd1 ADDR.             READ MEMORY; gr cd1 FIRST LAST. DUMPS A RANGE",
                  "  gw cd1 ADDR DATA.        WRITE MEMORY AFTER y."});
        return;
    }
    if (verb == "menu") {
        m_state = State::Menu;
        // Written straight to the output and not through reply(), so the menu does not count as an
        // answer for noise or dropped lines.
        m_output.append(CrLf + "MAINTENANCE MENU" + CrLf + " 1  SYSTEM STATUS" + CrLf +
                        " 2  ALARM LIST" + CrLf + " 3  TRAFFIC COUNTERS" + CrLf +
                        "Input selection? (return to go back)  :  1" + CrLf);
        return;
    }
    // Checked before the log-on, so a mistyped verb gets error 1 even without a session. help,
    // menu and sl were handled above and need none.
    const bool known = verb == "force" || verb == "mw" || verb == "gr" || verb == "gw";
    if (!known) {
        fail(1, "UNKNOWN COMMAND");
        return;
    }
    if (m_options.requireLogin && !m_loggedOn) {
        fail(3, "NOT LOGGED ON");
        return;
    }
    // Rejects all four verbs before their syntax is looked at.
    if (m_options.errorReplies) {
        fail(7, "COMMAND REJECTED");
        return;
    }
    if (verb == "force")
        forceCommand(words);
    else if (verb == "mw")
        monitorCommand(words);
    else if (verb == "gr")
        readCommand(words);
    else
        writeCommand(words);
}

// Trunks are kept only in a set of those out of service; extensions have a status byte in the
// simulated memory, where a later read can find the change.
void Exchange::forceCommand(const QByteArrayList &words)
{
    if (words.size() != 5 || (words[1] != "ext" && words[1] != "trk") || words[2] != "nr" ||
        (words[4] != "oos" && words[4] != "ins")) {
        fail(4, "SYNTAX ERROR");
        return;
    }
    const bool outOfService = words[4] == "oos";
    const QByteArray what = outOfService ? " FORCED OUT OF SERVICE" : " RETURNED TO SERVICE";
    if (words[1] == "trk") {
        if (!isDecimal(words[3], 4)) {
            fail(5, "INVALID TRUNK NUMBER");
            return;
        }
        // As a number, "007" and "7" are the same trunk, and the answer shows 7. The extension
        // answer repeats the digits as typed.
        const int trunk = words[3].toInt();
        if (m_options.unequippedTrunks.contains(trunk)) {
            fail(6, "TRUNK NOT EQUIPPED");
            return;
        }
        if (outOfService)
            m_trunksOutOfService.insert(trunk);
        else
            m_trunksOutOfService.remove(trunk);
        complete({"TRK " + QByteArray::number(trunk) + what});
        return;
    }
    if (!isDecimal(words[3], 5)) {
        fail(5, "INVALID EXTENSION NUMBER");
        return;
    }
    const int extension = words[3].toInt();
    quint16 sid;
    // sid is set only when the extension is found. With no extensions in memory at all, each valid
    // number is accepted and nothing is stored; otherwise an unknown number is refused.
    if (m_memory.findExtension(extension, &sid)) {
        m_memory.setByte(quint16(ExchangeMemory::StatusBase + sid),
                         outOfService ? ExchangeMemory::StatusOutOfService
                                      : ExchangeMemory::StatusInService);
    } else if (m_memory.extensionCount() > 0) {
        fail(6, "EXTENSION NOT EQUIPPED");
        return;
    }
    complete({"EXT " + words[3] + what});
}

void Exchange::monitorCommand(const QByteArrayList &words)
{
    int address = 0;
    // The word count must be tested first, as the later conditions index into words.
    if (words.size() < 3 || words.size() > 4 || !isDecimal(words[1], 1) || words[1].toInt() > 7 ||
        (words[2] != "cd5" && words[2] != "cd4") ||
        (words.size() == 4 && !parseAddress(words[3], &address))) {
        fail(4, "SYNTAX ERROR");
        return;
    }
    const int task = words[1].toInt();
    const QByteArray taskText = "MONITOR TASK " + words[1];
    // With an address the monitor starts, without one it stops. "mw 2 cd5 1f0" gives "MONITOR TASK
    // 2 ON CD5 01F0 STARTED". The task number alone is the key: a second start replaces the
    // target, and a stop works whichever of cd4 and cd5 it names. Stopping an idle task is not an
    // error.
    if (words.size() == 4) {
        const QByteArray target = words[2].toUpper() + " " + hex4(address);
        m_monitors.insert(task, target);
        complete({taskText + " ON " + target + " STARTED"});
    } else if (m_monitors.remove(task) > 0) {
        complete({taskText + " STOPPED"});
    } else {
        complete({taskText + " NOT ACTIVE"});
    }
}

void Exchange::readCommand(const QByteArrayList &words)
{
    int first = 0, last = 0;
    if ((words.size() != 3 && words.size() != 4) || words[1] != "cd1" ||
        !parseAddress(words[2], &first) || (words.size() == 4 && !parseAddress(words[3], &last))) {
        fail(4, "SYNTAX ERROR");
        return;
    }
    // A single address is a range of one, and the dump loop prints one line for it.
    if (words.size() == 3)
        last = first;
    if (last < first) {
        fail(8, "INVALID RANGE");
        return;
    }
    replyDump(first, last);
}

// Writes nothing yet: it keeps the address and data, shows old and new bytes, and asks.
// confirmWrite() does the writing when the next line is "y".
void Exchange::writeCommand(const QByteArrayList &words)
{
    int address = 0;
    if (words.size() != 4 || words[1] != "cd1" || !parseAddress(words[2], &address)) {
        fail(4, "SYNTAX ERROR");
        return;
    }
    QByteArray data = words[3];
    // A single digit stands for a whole byte, 5 for 05; longer data must have an even number of
    // digits, so "123" is refused. The letters are in lower case already.
    if (data.size() == 1)
        data.prepend('0');
    const bool hex = std::all_of(data.begin(), data.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    });
    if (!hex || data.size() % 2 != 0 || data.size() > 2 * ExchangeMemory::BytesPerLine) {
        fail(5, "INVALID DATA");
        return;
    }
    m_writeAddress = quint16(address);
    m_writeData = QByteArray::fromHex(data);
    QByteArray oldBytes, newBytes;
    for (int i = 0; i < m_writeData.size(); ++i) {
        // The cast wraps the address, here as in confirmWrite(), so data that starts at FFFF goes
        // on at 0000.
        oldBytes += hex2(m_memory.byte(quint16(address + i)));
        newBytes += hex2(quint8(m_writeData[i]));
    }
    m_state = State::Confirm;
    reply({"CD1 " + hex4(address) + "  OLD " + oldBytes + "  NEW " + newBytes},
          "CONFIRM WRITE (Y/N) ?", true);
}

void Exchange::confirmWrite(const QByteArray &answer)
{
    // handleLine() has trimmed the answer and put it in lower case, so "Y" counts; "yes" or an
    // empty line cancels.
    if (answer != "y") {
        reply({"WRITE CANCELLED"}, errorLine(10, "NOT CONFIRMED"));
        return;
    }
    for (int i = 0; i < m_writeData.size(); ++i)
        m_memory.setByte(quint16(m_writeAddress + i), quint8(m_writeData[i]));
    complete({"CD1 " + hex4(m_writeAddress) + " WRITTEN"});
}

QByteArray Exchange::completionLine()
{
    return errorLine(0, {});
}

QByteArray Exchange::errorLine(int code, const QByteArray &reason)
{
    // Each call uses up a number, and 9999 is followed by 0000. After 41, error 7 reads "**RC 0042
    // E7" and its reason. reply() is handed its closing line ready made, so dropping it leaves a
    // gap in the numbers the console sees.
    m_sequence = (m_sequence + 1) % 10000;
    QByteArray line = "**RC " + QByteArray::number(m_sequence).rightJustified(4, '0') + " E" +
                      QByteArray::number(code);
    if (!reason.isEmpty())
        line += " " + reason;
    return line;
}

// Call this once for each answer, as it moves the count on. The result asks for noise in front,
// *drop for leaving out the closing line; with dropEvery at 3 these are answers 3, 6, 9 and so on.
// An interval of 0 turns the effect off, and both can hit the same answer.
bool Exchange::countAnswer(bool *drop)
{
    ++m_answers;
    *drop = m_options.dropEvery > 0 && m_answers % m_options.dropEvery == 0;
    return m_options.garbageEvery > 0 && m_answers % m_options.garbageEvery == 0;
}

QByteArray Exchange::noise()
{
    // Line noise: printable and high bytes, never a line end, so the number
    // of lines the console counts stays the same.
    QByteArray out;
    for (int i = 0; i < 16; ++i) {
        // A linear congruential generator, so the same seed gives the same noise on each run. The
        // byte is taken from bits 16 to 23, as the lowest bits of such a generator repeat quickly.
        m_noiseSeed = m_noiseSeed * 1103515245u + 12345u;
        const quint8 r = quint8(m_noiseSeed >> 16);
        // The lower half maps to 0x21 to 0x7E and the upper to 0xA0 to 0xFF, which leaves out the
        // space and the control codes of both halves. For example 0x80 gives 0xA0 + 0x20 = 0xC0.
        out += char(r < 0x80 ? 0x21 + r % 0x5E : 0xA0 + r % 0x60);
    }
    return out;
}

// For a question, last is the question itself, so a dropped closing line takes the question away
// while the state still waits for the answer.
void Exchange::reply(const QByteArrayList &lines, const QByteArray &last, bool question)
{
    bool drop = false;
    QByteArray out = countAnswer(&drop) ? noise() : QByteArray();
    out += CrLf;
    for (const QByteArray &line : lines)
        out += line + CrLf;
    if (!drop)
        out += last + CrLf;
    if (!question)
        out += CrLf + Prompt;
    m_output.append(out);
}

void Exchange::replyDump(int first, int last)
{
    bool drop = false;
    QByteArray head = countAnswer(&drop) ? noise() : QByteArray();
    // Queued apart from the body, so that ESC can stop only the dump itself.
    m_output.append(head + CrLf);
    QByteArray body;
    // With pageBreakEvery at 2, five lines get a break after the second and the fourth, but four
    // lines only after the second: no break comes after the last line.
    int printed = 0;
    // The counter must be an int: with last at FFFF a 16-bit one would wrap to 0 and never end the
    // loop.
    for (int a = first; a <= last; a += ExchangeMemory::BytesPerLine) {
        body += m_memory.dumpLine(quint16(a)) + CrLf;
        // A paged exchange breaks long dumps with a short line between pages.
        if (m_options.pageBreakEvery > 0 && ++printed % m_options.pageBreakEvery == 0 &&
            a + ExchangeMemory::BytesPerLine <= last)
            body += "-- PAGE --" + CrLf;
    }
    // When the line is dropped here, completionLine() is not called, so no sequence number is used
    // up.
    if (!drop)
        body += completionLine() + CrLf;
    body += CrLf + Prompt;
    // Queued as abortable, closing line and prompt included; after an ESC, receive() supplies an
    // error line and a prompt of its own.
    m_output.append(body, true);
}
