#pragma once
// The forwarder's checkpoint: how far the collector has acknowledged the
// capture files, and how far the forwarder had sent.
//
// The file holds two slots of SlotBytes each; every store writes the slot
// the last store did not, with a sequence number one higher and a checksum,
// in one positioned write of its own. A store cut by a crash or a power cut
// spoils at most the slot it was writing: the reader takes the valid slot
// with the higher sequence number, so the checkpoint is never lost and
// never younger than the store before the last.
//
//   VXCK1 SEQ ACKDAY ACKOFFSET ACKLINE SENTDAY SENTOFFSET SENTLINE CRC
//
// Days are yyyy-MM-dd, offsets bytes into the day's capture file (the first
// byte not yet acknowledged / sent), lines the number of lines before it.

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>

struct CapturePosition {
    QDate day;
    qint64 offset = 0;
    quint64 line = 0;
    bool operator==(const CapturePosition &) const = default;
    bool isValid() const { return day.isValid(); }
};
// Earlier in the capture stream (an invalid position is before all).
bool operator<(const CapturePosition &a, const CapturePosition &b);

struct SyslogCheckpoint {
    CapturePosition acked;
    CapturePosition sent;
    bool operator==(const SyslogCheckpoint &) const = default;
};

constexpr int CheckpointSlotBytes = 128;

QByteArray EncodeCheckpointSlot(quint64 seq, const SyslogCheckpoint &c);
// One slot's bytes; false when damaged.
bool DecodeCheckpointSlot(const QByteArray &slot, quint64 *seq, SyslogCheckpoint *c);
// The whole file: the newer valid slot; false when neither is valid.
bool DecodeCheckpointFile(const QByteArray &file, SyslogCheckpoint *c, quint64 *seq = nullptr);

class CheckpointFile
{
public:
    CheckpointFile() = default;
    ~CheckpointFile();
    CheckpointFile(const CheckpointFile &) = delete;
    CheckpointFile &operator=(const CheckpointFile &) = delete;

    // Opens (creating with its folder) and reads the file. Empty on success;
    // found says whether a valid checkpoint was there.
    QString open(const QString &path, SyslogCheckpoint *c, bool *found);
    // After open without a checkpoint found: whether there was a file with
    // bytes in it that did not read as one (or that could not be read), as
    // opposed to no file at all (a first start).
    bool damaged() const { return damaged_; }
    // When the file was last written (invalid when there was none).
    QDateTime lastWritten() const { return lastWritten_; }
    // Writes the next slot. Empty on success.
    QString store(const SyslogCheckpoint &c);
    // Puts what was stored on the disk (for a power cut).
    void sync();
    void close();
    bool isOpen() const { return fd_ >= 0; }
    const QString &path() const { return path_; }

private:
    int fd_ = -1;
    quint64 seq_ = 0;
    bool dirty_ = false;
    bool damaged_ = false;
    QDateTime lastWritten_;
    QString path_;
};
