/*
 * Asks Linux for huge pages on the part of a buffer that fills whole blocks, and ignores a
 * refusal.
 */
#include "common/core/HugePages.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

void AdviseHugePages(void *p, std::size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t Block = std::uintptr_t(2) << 20;
    // The start rounds up and the end down: 6 MiB from address 3 MiB advises 4 to 8 MiB.
    const std::uintptr_t from = (std::uintptr_t(p) + Block - 1) & ~(Block - 1);
    const std::uintptr_t to = (std::uintptr_t(p) + bytes) & ~(Block - 1);
    if (to > from)
        madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
#else
    (void)p;
    (void)bytes;
#endif
}
