// cos.dat text into the extension directory, then searches.
#include "operations/core/ExtensionDirectory.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ExtensionDirectory directory;
    directory.loadFromText(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (directory.count() > ExtensionDirectory::Capacity)
        std::abort();
    // The numbers cover both ends of the 16-bit range. A miss is always acceptable, but a hit must
    // give an index from 1 to count() whose entry holds the number searched for.
    for (quint16 n : {quint16(0), quint16(7), quint16(345), quint16(9999), quint16(65535)}) {
        int index = 0;
        if (directory.FindExtension(n, index) &&
            (index < 1 || index > directory.count() || directory.entry(index).extension != n))
            std::abort();
    }
    return 0;
}
