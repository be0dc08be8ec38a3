#pragma once
// A serial link in memory, for tests: records what is sent, and lets a test
// play the exchange by injecting received bytes.

#include "terminal/core/SerialLink.h"

#include <QList>

class MemorySerialLink : public SerialLink
{
    Q_OBJECT
public:
    using SerialLink::SerialLink;

    // Opens any non-empty port name unless refuseOpen is set.
    bool open(const QString &portName, qint32 baud) override;
    void close() override { open_ = false; }
    bool isOpen() const override { return open_; }
    // Recorded while open; lost (not recorded) while closed, as on a port.
    void send(const QByteArray &bytes) override;
    void setBreak(bool on) override;

    // Received bytes, cut into chunks of at most ChunkSize.
    void inject(const QByteArray &bytes);
    // One chunk exactly as given (may be empty or, for a test, longer).
    void injectChunk(const QByteArray &chunk)
    {
        emit chunkReceived(chunk);
        emit burstEnded();
    }

    // Everything sent, joined, and each send on its own.
    QByteArray sentBytes() const { return sentBytes_; }
    QList<QByteArray> sends() const { return sends_; }
    void clearSent()
    {
        sentBytes_.clear();
        sends_.clear();
    }

    // Break changes in order (true = on).
    QList<bool> breaks() const { return breaks_; }
    bool breakOn() const { return !breaks_.isEmpty() && breaks_.last(); }

    QString portName() const { return portName_; }
    qint32 baud() const { return baud_; }

    bool refuseOpen = false;
    // The failure a refused open reports.
    OpenFailure refusal = OpenFailure::Missing;
    QString refusalText = QStringLiteral("No such file or directory");
    // Non-empty: every send fails with this reason (and is not recorded).
    QString failWrites;
    // The line fails while open: closed, then lost(reason).
    void loseLine(const QString &reason);
    int openCalls() const { return openCalls_; }
    // What pendingBytes() reports: a test plays a slow line.
    qint64 pending = 0;
    qint64 pendingBytes() const override { return pending; }

private:
    bool open_ = false;
    int openCalls_ = 0;
    QString portName_;
    qint32 baud_ = 0;
    QByteArray sentBytes_;
    QList<QByteArray> sends_;
    QList<bool> breaks_;
};
