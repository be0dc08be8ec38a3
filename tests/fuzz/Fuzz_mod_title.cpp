// A .mod document's bytes into its title; the contents line built from it.
#include "viewers/core/Documentation.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString title = ReadModTitle(bytes);
    // A title never holds a star, never starts with a blank, and is never
    // longer than the input.
    if (title.contains(QLatin1Char('*')) || title.startsWith(QLatin1Char(' ')) ||
        title.size() > bytes.size())
        std::abort();
    if (!title.isEmpty() && title.count(QLatin1Char(' ')) == title.size())
        std::abort();
    return 0;
}
