#pragma once
// The serial link on a real port (or a pseudo-terminal): 8 data bits, no
// parity, one stop bit, no flow control, RTS and DTR raised while open.
//
// Reception: whatever the port has is read at once and handed on as chunks
// of at most ChunkSize bytes, in order, on the thread that owns the link. A
// chunk also ends where reception pauses, since each read takes only what
// has arrived.
//
// Sending never blocks: the bytes join the port's write queue and go out in
// order, also when an earlier write is still under way. A send on a closed
// port is lost.
//
// Failures are told, never swallowed: a failed open leaves the port closed
// and says why (openFailure(), openError()); a write error is signalled
// (writeFailed), and a port that fails while open (device gone, read error)
// is closed and signalled as lost. Reopening is the caller's policy
// (LinkWatch).

#include "terminal/core/SerialLink.h"

#include <QSerialPort>

class QtSerialLink : public SerialLink
{
    Q_OBJECT
public:
    explicit QtSerialLink(QObject *parent = nullptr);
    ~QtSerialLink() override;

    bool open(const QString &portName, qint32 baud) override;
    void close() override;
    bool isOpen() const override;
    void send(const QByteArray &bytes) override;
    void setBreak(bool on) override;

    // Bytes handed to the port and not yet written.
    qint64 pendingBytes() const override;

private:
    void readAvailable();
    void onError(QSerialPort::SerialPortError e);
    void classifyOpenFailure(const QString &portName);

    QSerialPort port_;
};
