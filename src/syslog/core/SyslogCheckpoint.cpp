/*
 * Turns checkpoints into fixed-size text slots and back, and keeps them in a file of two slots.
 * open() reads the newer valid slot and its sequence number, and store() counts on from there,
 * which decides the slot it writes. A store only hands the bytes to the system; sync() or close()
 * puts them on the disk.
 */
#include "syslog/core/SyslogCheckpoint.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

bool operator<(const CapturePosition &a, const CapturePosition &b)
{
    if (a.day != b.day)
        return !a.day.isValid() || (b.day.isValid() && a.day < b.day);
    // The line number takes no part in the order, so two positions with the same day and offset
    // are neither before the other, even if their lines differ.
    return a.offset < b.offset;
}

namespace
{

QByteArray position(const CapturePosition &p)
{
    return (p.day.isValid() ? p.day.toString(Qt::ISODate).toLatin1() : QByteArray("-")) + ' ' +
           QByteArray::number(p.offset) + ' ' + QByteArray::number(p.line);
}

bool number(const QByteArray &s, quint64 *v)
{
    // At most 18 digits stay below 10^18, so the value also fits the signed offset it is cast to.
    if (s.isEmpty() || s.size() > 18)
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    *v = s.toULongLong();
    return true;
}

// Reads f[i] to f[i + 2] unchecked: the caller makes sure of the field count first.
bool readPosition(const QList<QByteArray> &f, int i, CapturePosition *p)
{
    quint64 off = 0, line = 0;
    if (!number(f[i + 1], &off) || !number(f[i + 2], &line))
        return false;
    if (f[i] == "-") {
        *p = CapturePosition{QDate(), 0, 0};
        return off == 0 && line == 0;
    }
    if (f[i].size() != 10)
        return false;
    const QDate d = QDate::fromString(QString::fromLatin1(f[i]), Qt::ISODate);
    if (!d.isValid())
        return false;
    *p = CapturePosition{d, qint64(off), line};
    return true;
}

} // namespace

QByteArray EncodeCheckpointSlot(quint64 seq, const SyslogCheckpoint &c)
{
    QByteArray body =
        "VXCK1 " + QByteArray::number(seq) + ' ' + position(c.acked) + ' ' + position(c.sent);
    body += ' ' + QByteArray::number(qChecksum(body), 16).rightJustified(4, '0');
    // The padding comes after the checksum and is not covered by it. It fills 127 bytes, and the
    // line end makes 128.
    body = body.leftJustified(CheckpointSlotBytes - 1, ' ', true);
    body += '\n';
    return body;
}

bool DecodeCheckpointSlot(const QByteArray &slot, quint64 *seq, SyslogCheckpoint *c)
{
    // A slot cut short by the end of the file fails here.
    if (slot.size() != CheckpointSlotBytes || !slot.endsWith('\n'))
        return false;
    // Without the padding, the last space is the one before the checksum.
    const QByteArray text = slot.trimmed();
    const qsizetype sp = text.lastIndexOf(' ');
    if (sp < 0)
        return false;
    const QByteArray body = text.left(sp);
    bool ok = false;
    const uint crc = text.mid(sp + 1).toUInt(&ok, 16);
    if (!ok || text.size() - sp - 1 != 4 || crc != qChecksum(body))
        return false;
    const QList<QByteArray> f = body.split(' ');
    if (f.size() != 8 || f[0] != "VXCK1")
        return false;
    SyslogCheckpoint cp;
    if (!number(f[1], seq) || !readPosition(f, 2, &cp.acked) || !readPosition(f, 5, &cp.sent))
        return false;
    // Keeps the rule that sent is never before acked.
    if (cp.sent < cp.acked)
        cp.sent = cp.acked;
    *c = cp;
    return true;
}

bool DecodeCheckpointFile(const QByteArray &file, SyslogCheckpoint *c, quint64 *seqOut)
{
    bool found = false;
    quint64 best = 0;
    for (int i = 0; i < 2; ++i) {
        quint64 seq = 0;
        SyslogCheckpoint cp;
        // Decoded into locals, so a damaged slot leaves the caller's checkpoint as it was. On
        // equal numbers the first slot stays.
        if (DecodeCheckpointSlot(file.mid(i * CheckpointSlotBytes, CheckpointSlotBytes), &seq,
                                 &cp) &&
            (!found || seq > best)) {
            found = true;
            best = seq;
            *c = cp;
        }
    }
    if (found && seqOut)
        *seqOut = best;
    return found;
}

CheckpointFile::~CheckpointFile()
{
    close();
}

QString CheckpointFile::open(const QString &path, SyslogCheckpoint *c, bool *found)
{
    close();
    path_ = path;
    *found = false;
    const QFileInfo info(path);
    // Holds for now whether the file was there before O_CREAT could make it; the final answer
    // needs the read below.
    damaged_ = info.exists();
    lastWritten_ = info.exists() ? info.lastModified() : QDateTime();
    QDir().mkpath(info.absolutePath());
    fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0)
        return path + QStringLiteral(": ") + QString::fromLocal8Bit(strerror(errno));
    QByteArray bytes(2 * CheckpointSlotBytes, '\0');
    const ssize_t n = ::pread(fd_, bytes.data(), size_t(bytes.size()), 0);
    bytes.truncate(n < 0 ? 0 : n);
    seq_ = 0;
    *found = DecodeCheckpointFile(bytes, c, &seq_);
    // An empty file is one created and never written: nothing was sent.
    damaged_ = !*found && (n < 0 || (damaged_ && n > 0));
    // The descriptor stays open after a failed read, so isOpen() is true and store() can still be
    // tried.
    if (n < 0)
        return path + QStringLiteral(": ") + QString::fromLocal8Bit(strerror(errno));
    return {};
}

QString CheckpointFile::store(const SyslogCheckpoint &c)
{
    if (fd_ < 0)
        return path_ + QStringLiteral(": not open");
    ++seq_;
    const QByteArray slot = EncodeCheckpointSlot(seq_, c);
    // Odd numbers go to byte 128, even ones to byte 0: after reading 7 from the second slot, store
    // 8 overwrites the first and leaves 7 whole.
    const off_t at = off_t(seq_ % 2) * CheckpointSlotBytes;
    ssize_t n;
    do
        n = ::pwrite(fd_, slot.constData(), size_t(slot.size()), at);
    while (n < 0 && errno == EINTR);
    if (n != slot.size())
        return path_ + QStringLiteral(": ") +
               QString::fromLocal8Bit(n < 0 ? strerror(errno) : "short write");
    dirty_ = true;
    return {};
}

void CheckpointFile::sync()
{
    // Without a store since the last sync there is no disk access, so a timer may call this
    // freely.
    if (fd_ >= 0 && dirty_) {
        ::fdatasync(fd_);
        dirty_ = false;
    }
}

void CheckpointFile::close()
{
    if (fd_ >= 0) {
        // Must come before the descriptor is closed, as it needs it. The -1 below makes a second
        // close(), such as the destructor's, do nothing.
        sync();
        ::close(fd_);
        fd_ = -1;
    }
}
