// Trunk.dat as it may be found on disk: any length, any length bytes.
#include "operations/core/TrunkTable.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Short inputs are stretched to whole tables now and then, so the
    // check lists and jobs see full ones too.
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (size > 0 && data[0] % 4 == 0)
        bytes = bytes.repeated(qsizetype(TrunkTableRows) * TrunkRecordSize / bytes.size() + 1);
    const TrunkDatLoad load = ParseTrunkDat(bytes, "Trunk.dat");
    if (load.rows.size() > TrunkTableRows)
        std::abort();
    for (const TrunkRow &r : load.rows) {
        if (r.Direction.size() > TrunkDirectionCapacity || r.Device.size() > TrunkDeviceCapacity ||
            r.Channel.size() > TrunkChannelCapacity || r.Trunk.size() > TrunkNumberCapacity)
            std::abort();
        // What was read is written back and read again unchanged.
        if (DecodeTrunkRecord(EncodeTrunkRecord(r).constData()) != r)
            std::abort();
    }
    TrunkTable t;
    for (int i = 0; i < load.rows.size(); ++i)
        t.setRow(i + 1, load.rows[i]);
    const QList<QByteArray> dirs = t.directions();
    const QList<TrunkChannelItem> channels = t.channels(dirs);
    if (channels.size() > TrunkTableRows)
        std::abort();
    for (int op = 0; op < 4; ++op) {
        const TrunkJob job = BuildTrunkJob(op, channels, 0);
        if (!job.ok() && !job.items.isEmpty())
            std::abort();
    }
    return 0;
}
