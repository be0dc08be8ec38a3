#pragma once
// The simulated exchange's maintenance-port dialogue, without any I/O.
//
// receive() takes the bytes the console sent, in chunks split anywhere, and
// queues on output() what the exchange prints: the echo of every key, then,
// when a command is complete (its "." or a carriage return), the answer.
// Every answer starts on a new line and, unless it is a question, ends with
// a completion line "**RC nnnn E0" (nnnn counts answers; an error puts an
// error number other than E0 and a reason there), a blank line and the
// prompt ">". A question line ends in "?" and its line end, and nothing
// follows until the operator answers. ESC drops the rest of a running dump.
//
// Commands (case and extra blanks do not matter):
//   sl ol N.                 log on: asks "PASSWORD?", then "<password>."
//   menu.                    prints the selection menu line
//   force ext nr N oos.|ins. force trk nr N oos.|ins.
//   mw T cd5 ADDR.  mw T cd4 ADDR.  mw T cd5.  mw T cd4.   (T 0..7)
//   gr cd1 ADDR.  gr cd1 FIRST LAST.  gw cd1 ADDR DATA. (then y.)
//   help.

#include "ExchangeMemory.h"
#include "OutputQueue.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QMap>
#include <QSet>
#include <functional>

struct ExchangeOptions {
    QByteArray password = "vexa";
    bool askLoginQuestion = true; // false: "sl ol 5." never asks
    bool requireLogin = false;    // commands refused until logged on
    bool silent = false;          // echo, never answer
    bool errorReplies = false;    // every command answered with an error
    int garbageEvery = 0;         // noise before every Nth answer (0: never)
    int dropEvery = 0;            // every Nth answer loses its last line (0: never)
    int pageBreakEvery = 0;       // a short page-break line after every N dump lines (0: never)
    // Trunks that answer force trk nr with an error (E6 TRUNK NOT EQUIPPED).
    QList<int> unequippedTrunks;
    // Called with every command line the exchange receives, in order, as
    // typed (blanks simplified), so a test can check what was sent.
    std::function<void(const QByteArray &)> trace;
};

class Exchange
{
public:
    // Longest command line kept; further keys are not echoed or stored.
    static constexpr int MaxLineLength = 200;

    explicit Exchange(ExchangeMemory &memory, ExchangeOptions options = {});

    void receive(QByteArrayView bytes);

    // Prints the start-up text: its lines (LF or CR LF separated, or the two
    // characters \n) each ended by CR LF, then the prompt.
    void sendBanner(const QByteArray &text);

    OutputQueue &output() { return m_output; }
    ExchangeMemory &memory() { return m_memory; }
    bool loggedOn() const { return m_loggedOn; }
    // A trunk taken out of service by force trk nr N oos. and not put back.
    bool trunkOutOfService(int trunk) const { return m_trunksOutOfService.contains(trunk); }

    static QByteArray defaultBanner();

private:
    enum class State { Command, Password, Confirm, Menu };

    void handleLine(const QByteArray &line);
    void command(const QByteArrayList &words);
    void forceCommand(const QByteArrayList &words);
    void monitorCommand(const QByteArrayList &words);
    void readCommand(const QByteArrayList &words);
    void writeCommand(const QByteArrayList &words);
    void confirmWrite(const QByteArray &answer);

    // Queues an answer: lines, then the last line (a completion or error
    // line, or the question); after a completion, a blank line and the prompt.
    void reply(const QByteArrayList &lines, const QByteArray &last, bool question = false);
    void replyDump(int first, int last);
    void complete(const QByteArrayList &lines) { reply(lines, completionLine()); }
    void fail(int code, const QByteArray &reason) { reply({}, errorLine(code, reason)); }
    QByteArray completionLine();
    QByteArray errorLine(int code, const QByteArray &reason);
    QByteArray noise();
    bool countAnswer(bool *drop);

    ExchangeMemory &m_memory;
    ExchangeOptions m_options;
    OutputQueue m_output;
    State m_state = State::Command;
    QByteArray m_line;
    bool m_loggedOn = false;
    QByteArray m_loginLevel;
    int m_sequence = 0;
    int m_answers = 0;
    quint32 m_noiseSeed = 0x1234567;
    quint16 m_writeAddress = 0;
    QByteArray m_writeData;
    QMap<int, QByteArray> m_monitors; // task -> "CD5 D06E"
    QSet<int> m_trunksOutOfService;
};
