/*
 * Plays a serial port without hardware: sends and breaks are recorded, while public fields and
 * calls let a test refuse opens, fail writes, deliver bytes or drop the line. Signals are emitted
 * directly within the call that causes them.
 */
#include "terminal/core/MemorySerialLink.h"

bool MemorySerialLink::open(const QString &portName, qint32 baud)
{
    // A refused open also closes a link that was open before.
    open_ = !refuseOpen && !portName.isEmpty();
    ++openCalls_;
    if (open_) {
        portName_ = portName;
        baud_ = baud;
        setOpenFailure(OpenFailure::None, QString());
    } else if (portName.isEmpty()) {
        setOpenFailure(OpenFailure::Missing, QStringLiteral("no port selected"));
    } else {
        setOpenFailure(refusal, refusalText);
    }
    return open_;
}

void MemorySerialLink::send(const QByteArray &bytes)
{
    if (!open_ || bytes.isEmpty())
        return;
    if (!failWrites.isEmpty()) {
        emit writeFailed(failWrites);
        return;
    }
    sentBytes_ += bytes;
    sends_ << bytes;
    emit written();
}

void MemorySerialLink::setBreak(bool on)
{
    if (open_)
        breaks_ << on;
}

void MemorySerialLink::inject(const QByteArray &bytes)
{
    for (qsizetype at = 0; at < bytes.size(); at += ChunkSize)
        emit chunkReceived(bytes.mid(at, ChunkSize));
    emit burstEnded();
}

void MemorySerialLink::loseLine(const QString &reason)
{
    if (!open_)
        return;
    // Cleared before the signal, so a receiver finds the link closed and may reopen it at once.
    open_ = false;
    emit lost(reason);
}
