#include "terminal/core/QtSerialLink.h"

QtSerialLink::QtSerialLink(QObject *parent) : SerialLink(parent), port_(this)
{
    connect(&port_, &QSerialPort::readyRead, this, &QtSerialLink::readAvailable);
    connect(&port_, &QSerialPort::errorOccurred, this, &QtSerialLink::onError);
}

QtSerialLink::~QtSerialLink()
{
    port_.close();
}

bool QtSerialLink::open(const QString &portName, qint32 baud)
{
    port_.close();
    if (portName.isEmpty())
        return false;
    port_.setPortName(portName);
    port_.setBaudRate(baud);
    port_.setDataBits(QSerialPort::Data8);
    port_.setParity(QSerialPort::NoParity);
    port_.setStopBits(QSerialPort::OneStop);
    port_.setFlowControl(QSerialPort::NoFlowControl);
    if (!port_.open(QIODevice::ReadWrite))
        return false;
    // A pseudo-terminal has no modem lines; failing to raise them is harmless.
    port_.setRequestToSend(true);
    port_.setDataTerminalReady(true);
    port_.clearError();
    return true;
}

void QtSerialLink::close()
{
    port_.close();
}

bool QtSerialLink::isOpen() const
{
    return port_.isOpen();
}

void QtSerialLink::send(const QByteArray &bytes)
{
    if (bytes.isEmpty() || !port_.isOpen())
        return;
    // QSerialPort queues the bytes behind any write still in progress.
    port_.write(bytes);
}

void QtSerialLink::setBreak(bool on)
{
    if (port_.isOpen())
        port_.setBreakEnabled(on);
}

qint64 QtSerialLink::pendingBytes() const
{
    return port_.bytesToWrite();
}

void QtSerialLink::readAvailable()
{
    const QByteArray data = port_.readAll();
    for (qsizetype at = 0; at < data.size(); at += ChunkSize)
        emit chunkReceived(data.mid(at, ChunkSize));
    if (!data.isEmpty())
        emit burstEnded();
}

void QtSerialLink::onError(QSerialPort::SerialPortError e)
{
    // A vanished device (unplugged adapter, ended pseudo-terminal) would
    // otherwise report the same error on every poll.
    if (e == QSerialPort::ResourceError && port_.isOpen())
        port_.close();
}
