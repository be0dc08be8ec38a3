#pragma once
// RELP frames, the collector's side read byte by byte.
//
//   TXNR SP COMMAND SP DATALEN [SP DATA] LF
//
// TXNR is 1 to 9 digits, COMMAND 1 to 32 letters, DATALEN 1 to 9 digits;
// DATA (DATALEN bytes) follows a space only when DATALEN is not 0. The
// reader keeps its state between calls, so the collector's bytes may come
// split anywhere. Anything else (a frame longer than MaxDataBytes, a missing
// trailer, a letter where a digit belongs) is an error that ends the
// session: the reader stops and says why.

#include <QByteArray>
#include <QList>

struct RelpFrame {
    quint32 txnr = 0;
    QByteArray command;
    QByteArray data;
    bool operator==(const RelpFrame &) const = default;
};

// "TXNR COMMAND DATALEN DATA LF" as the forwarder sends it.
QByteArray RelpEncode(quint32 txnr, const QByteArray &command, const QByteArray &data);
// The transaction number after txnr: 1 .. 999 999 999, then 1 again.
quint32 RelpNextTxnr(quint32 txnr);

// The DATA of a "rsp": "CODE SP TEXT [LF rest]".
struct RelpResponse {
    int code = 0;
    QByteArray text;
    QByteArray rest; // the offers of an "open"'s answer
};
bool ParseRelpResponse(const QByteArray &data, RelpResponse *r);
// Whether the offers of an "open"'s answer ("commands=syslog,...") allow
// the syslog command.
bool RelpOffersSyslog(const QByteArray &offers);

class RelpReader
{
public:
    static constexpr qsizetype MaxDataBytes = 128 * 1024;

    // Appends every frame completed by these bytes; false once an error has
    // been met (then nothing more is read).
    bool feed(const char *bytes, qsizetype n, QList<RelpFrame> &out);
    bool failed() const { return !error_.isEmpty(); }
    const QByteArray &error() const { return error_; }
    void reset() { *this = RelpReader(); }

private:
    enum class State { Txnr, Command, DataLen, Data, Trailer };
    bool fail(const char *why);

    State state_ = State::Txnr;
    int digits_ = 0;
    quint64 number_ = 0;
    qsizetype left_ = 0;
    RelpFrame frame_;
    QByteArray error_;
};
