// Runs a fuzz target over a fixed, repeatable series of inputs: short and
// long random byte strings, and random strings made of the bytes that
// parsers treat specially. A crash or sanitizer report fails the test.
//   fuzz_smoke_<name> [runs]

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

int main(int argc, char **argv)
{
    const long runs = argc > 1 ? std::atol(argv[1]) : 10000;
    std::mt19937 rng(20261215);
    static const char special[] = "\r\n\b\t\x1b.?^ 0123456789ABCDEFabcdef\xa0\xff\x00";
    std::vector<uint8_t> buf;
    LLVMFuzzerTestOneInput(nullptr, 0);
    for (long i = 0; i < runs; ++i) {
        const size_t size = (i % 10 == 0) ? rng() % 4096 : rng() % 200;
        buf.resize(size);
        const bool fromSpecial = i % 2 == 0;
        for (uint8_t &b : buf)
            b = fromSpecial ? uint8_t(special[rng() % (sizeof special - 1)]) : uint8_t(rng());
        LLVMFuzzerTestOneInput(buf.data(), buf.size());
    }
    return 0;
}
