#include "terminal/core/QtSerialLink.h"

#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <termios.h>
#include <unistd.h>

namespace
{
// Why the port failed. The serial port's own error text is the system's
// last error at the time it looked, which a read that found the device gone
// (a read of nothing) does not set: it names some earlier call ("Resource
// temporarily unavailable", "Inappropriate ioctl for device"). The device is
// asked once more; its answer is the reason, and a device that still answers
// has gone away.
QString LossReason(int handle)
{
    termios t{};
    if (handle >= 0 && ::tcgetattr(handle, &t) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    return QStringLiteral("the device went away");
}
} // namespace

QtSerialLink::QtSerialLink(QObject *parent) : SerialLink(parent), port_(this)
{
    connect(&port_, &QSerialPort::readyRead, this, &QtSerialLink::readAvailable);
    connect(&port_, &QSerialPort::errorOccurred, this, &QtSerialLink::onError);
    connect(&port_, &QSerialPort::bytesWritten, this, &SerialLink::written);
}

QtSerialLink::~QtSerialLink()
{
    port_.close();
}

bool QtSerialLink::open(const QString &portName, qint32 baud)
{
    port_.close();
    if (portName.isEmpty()) {
        setOpenFailure(OpenFailure::Missing, QStringLiteral("no port selected"));
        return false;
    }
    port_.setPortName(portName);
    port_.setBaudRate(baud);
    port_.setDataBits(QSerialPort::Data8);
    port_.setParity(QSerialPort::NoParity);
    port_.setStopBits(QSerialPort::OneStop);
    port_.setFlowControl(QSerialPort::NoFlowControl);
    if (!port_.open(QIODevice::ReadWrite)) {
        classifyOpenFailure(portName);
        return false;
    }
    setOpenFailure(OpenFailure::None, QString());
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

void QtSerialLink::classifyOpenFailure(const QString &portName)
{
    const QString system = port_.errorString();
    const QByteArray path = QFile::encodeName(portName);
    // The serial port's own error kinds mix up "no access" and "in use";
    // the device file tells them apart.
    if (!QFileInfo::exists(portName))
        setOpenFailure(OpenFailure::Missing, system);
    else if (::access(path.constData(), R_OK | W_OK) != 0)
        setOpenFailure(OpenFailure::Denied, system);
    else if (port_.error() == QSerialPort::PermissionError)
        setOpenFailure(OpenFailure::Busy, system);
    else
        setOpenFailure(OpenFailure::Other, system);
}

void QtSerialLink::onError(QSerialPort::SerialPortError e)
{
    switch (e) {
    case QSerialPort::ResourceError:
    case QSerialPort::ReadError:
        // A vanished device (unplugged adapter, ended pseudo-terminal) would
        // otherwise report the same error on every poll.
        if (port_.isOpen()) {
            const QString reason = LossReason(port_.handle());
            port_.close();
            port_.clearError();
            emit lost(reason);
        }
        break;
    case QSerialPort::WriteError:
        if (port_.isOpen()) {
            const QString reason = port_.errorString();
            port_.clearError();
            emit writeFailed(reason);
        }
        break;
    default:
        break;
    }
}
