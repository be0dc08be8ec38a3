/*
 * Builds the RELP frames the forwarder sends and takes apart what the collector answers. Received
 * bytes go through RelpReader::feed, which hands over whole frames; the data of an answer then
 * goes to ParseRelpResponse, and what follows its first line to RelpOffersSyslog. The reader keeps
 * its half-built frame between calls, and an error sticks until reset().
 */
#include "syslog/core/RelpFrames.h"

QByteArray RelpEncode(quint32 txnr, const QByteArray &command, const QByteArray &data)
{
    QByteArray f = QByteArray::number(txnr) + ' ' + command + ' ' + QByteArray::number(data.size());
    if (!data.isEmpty())
        f += ' ' + data;
    f += '\n';
    return f;
}

quint32 RelpNextTxnr(quint32 txnr)
{
    return txnr >= 999999999u ? 1u : txnr + 1;
}

bool ParseRelpResponse(const QByteArray &data, RelpResponse *r)
{
    if (data.size() < 3)
        return false;
    int code = 0;
    for (int i = 0; i < 3; ++i) {
        if (data[i] < '0' || data[i] > '9')
            return false;
        code = code * 10 + (data[i] - '0');
    }
    // The code is exactly three digits: "200" alone passes, "2000" does not.
    if (data.size() > 3 && data[3] != ' ' && data[3] != '\n')
        return false;
    const qsizetype lf = data.indexOf('\n');
    r->code = code;
    // For "200 OK\ncommands=syslog" the line end is at 6, so the text is the 2 bytes from 4, "OK",
    // and the rest is "commands=syslog".
    r->text = data.size() > 4 ? data.mid(4, lf < 0 ? -1 : lf - 4) : QByteArray();
    r->rest = lf < 0 ? QByteArray() : data.mid(lf + 1);
    return true;
}

bool RelpOffersSyslog(const QByteArray &offers)
{
    for (const QByteArray &line : offers.split('\n')) {
        if (!line.startsWith("commands="))
            continue;
        for (const QByteArray &c : line.mid(9).split(','))
            if (c.trimmed() == "syslog")
                return true;
    }
    return false;
}

bool RelpReader::fail(const char *why)
{
    error_ = why;
    return false;
}

// Frames completed before an error in the same call stay in out, so the caller can handle them
// even when this returns false.
bool RelpReader::feed(const char *bytes, qsizetype n, QList<RelpFrame> &out)
{
    if (failed())
        return false;
    for (qsizetype i = 0; i < n; ++i) {
        const char c = bytes[i];
        switch (state_) {
        case State::Txnr:
        case State::DataLen:
            if (c >= '0' && c <= '9') {
                // Leading zeros count too. Nine digits keep the value below 2^32, so the cast to
                // txnr loses nothing.
                if (++digits_ > 9)
                    return fail("number longer than 9 digits");
                number_ = number_ * 10 + quint64(c - '0');
                break;
            }
            if (digits_ == 0)
                return fail("digit expected");
            if (state_ == State::Txnr) {
                if (c != ' ')
                    return fail("space expected after the transaction number");
                frame_.txnr = quint32(number_);
                state_ = State::Command;
            } else {
                // Checked before the reserve below, so a length that is only claimed takes no
                // memory: 131072 passes, 131073 fails.
                if (number_ > quint64(MaxDataBytes))
                    return fail("frame longer than the reader takes");
                left_ = qsizetype(number_);
                if (c == '\n' && left_ == 0) {
                    out << frame_;
                    frame_ = RelpFrame();
                    state_ = State::Txnr;
                } else if (c == ' ' && left_ > 0) {
                    frame_.data.reserve(left_);
                    state_ = State::Data;
                } else if (c == ' ') {
                    state_ = State::Trailer; // a space before an empty DATA
                } else {
                    return fail("space or line end expected after the length");
                }
            }
            // Both numbers of a frame share these counters, so they start again from zero after
            // each.
            digits_ = 0;
            number_ = 0;
            break;
        case State::Command:
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
                if (frame_.command.size() >= 32)
                    return fail("command longer than 32 letters");
                frame_.command += c;
            } else if (c == ' ' && !frame_.command.isEmpty()) {
                state_ = State::DataLen;
            } else {
                return fail("letter expected in the command");
            }
            break;
        case State::Data: {
            const qsizetype take = qMin(left_, n - i);
            frame_.data.append(bytes + i, take);
            left_ -= take;
            // The loop's own ++i adds the last step. With left_ 10, n 6 and i 2, take is 4, i
            // becomes 5 and the loop ends with 6 bytes still due.
            i += take - 1;
            if (left_ == 0)
                state_ = State::Trailer;
            break;
        }
        case State::Trailer:
            if (c != '\n')
                return fail("line end expected after the data");
            out << frame_;
            frame_ = RelpFrame();
            state_ = State::Txnr;
            break;
        }
    }
    return true;
}
