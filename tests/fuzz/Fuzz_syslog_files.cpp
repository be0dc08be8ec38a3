// The forwarder's checkpoint and Syslog.ini: any file reads without harm;
// what reads back as a checkpoint encodes back to itself, and settings read
// from any file save and read back the same.
#include "syslog/core/SyslogCheckpoint.h"
#include "syslog/core/SyslogSettings.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    SyslogCheckpoint c;
    quint64 seq = 0;
    if (DecodeCheckpointFile(bytes, &c, &seq)) {
        if (c.sent < c.acked)
            std::abort();
        SyslogCheckpoint back;
        quint64 seq2 = 0;
        if (!DecodeCheckpointSlot(EncodeCheckpointSlot(seq, c), &seq2, &back) || back != c ||
            seq2 != seq)
            std::abort();
    }
    int damaged = 0;
    const SyslogSettings s = DecodeSyslogIni(bytes, &damaged);
    int again = -1;
    if (DecodeSyslogIni(EncodeSyslogIni(s), &again) != s || again != 0)
        std::abort();
    return 0;
}
