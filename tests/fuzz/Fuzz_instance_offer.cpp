// A message on the console's local socket: any bytes are read, refused or
// awaited; a complete one holds only absolute paths without control
// characters, within the bounds, and reads back from what a later start
// would send for them.
#include "terminal/core/InstanceChannel.h"

#include <QFile>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QStringList ports;
    if (InstanceChannel::parseOffer(bytes, &ports) != InstanceChannel::Parse::Complete) {
        if (!ports.isEmpty())
            std::abort();
        return 0;
    }
    if (ports.isEmpty() || ports.size() > InstanceChannel::MaxPorts)
        std::abort();
    for (const QString &p : ports) {
        const QByteArray raw = QFile::encodeName(p);
        if (!raw.startsWith('/') || raw.contains('\n') || raw.contains('\0'))
            std::abort();
    }
    QStringList again;
    if (InstanceChannel::parseOffer(InstanceChannel::offerMessage(ports), &again) !=
            InstanceChannel::Parse::Complete ||
        again != ports)
        std::abort();
    return 0;
}
