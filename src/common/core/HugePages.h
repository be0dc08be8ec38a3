#pragma once
// Large, freshly allocated buffers (a day's archive text, its line index)
// are filled once, front to back. Filling one page fault at a time costs
// thousands of faults for a 30 MB day; asking for transparent huge pages on
// the untouched buffer turns that into a few dozen. Advice only: where the
// system has no such pages, or says no, nothing changes.

#include <cstddef>

// Advises huge pages for the whole 2 MiB blocks inside [p, p + bytes).
// Call it before the buffer is first written.
void AdviseHugePages(void *p, std::size_t bytes);
