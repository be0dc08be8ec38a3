#include "terminal/core/MemorySerialLink.h"

bool MemorySerialLink::open(const QString &portName, qint32 baud)
{
    open_ = !refuseOpen && !portName.isEmpty();
    if (open_) {
        portName_ = portName;
        baud_ = baud;
    }
    return open_;
}

void MemorySerialLink::send(const QByteArray &bytes)
{
    if (!open_ || bytes.isEmpty())
        return;
    sentBytes_ += bytes;
    sends_ << bytes;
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
