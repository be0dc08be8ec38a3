// A remote caller's bytes into the password input, split where the input
// says: the outcome never grants a level whose password is empty or not the
// text before the first CR or LF, and the buffer stays within its bound.
#include "remote/core/PasswordInput.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const auto *text = reinterpret_cast<const char *>(data);
    // Byte 0 picks the passwords from the input's head; byte 1 the split size.
    const qsizetype fullLen = data[0] % 4;
    const qsizetype viewerLen = (data[0] >> 2) % 4;
    const qsizetype step = data[1] % 16 + 1;
    qsizetype at = 2;
    const QByteArray full(text + at, qMin<qsizetype>(fullLen, qsizetype(size) - at));
    at += full.size();
    const QByteArray viewer(text + at, qMin<qsizetype>(viewerLen, qsizetype(size) - at));
    at += viewer.size();
    const QByteArray stream(text + at, qsizetype(size) - at);

    PasswordInput in;
    for (qsizetype p = 0; p < stream.size(); p += step) {
        in.feed(stream.mid(p, step), full, viewer);
        if (in.RApassBuf().size() > PasswordInput::MaxBytes + 1)
            std::abort();
    }
    qsizetype cr = -1;
    for (qsizetype i = 0; i < stream.size() && cr < 0; ++i)
        if (stream[i] == '\r' || stream[i] == '\n')
            cr = i;
    const QByteArray candidate = cr >= 0 ? stream.left(cr) : QByteArray();
    switch (in.outcome()) {
    case PasswordInput::Outcome::Full:
        if (full.isEmpty() || cr < 0 || candidate != full)
            std::abort();
        break;
    case PasswordInput::Outcome::Viewer:
        if (viewer.isEmpty() || cr < 0 || candidate != viewer || candidate == full)
            std::abort();
        break;
    case PasswordInput::Outcome::Waiting:
        if (cr >= 0 || stream.size() > PasswordInput::MaxBytes)
            std::abort();
        break;
    case PasswordInput::Outcome::Wrong:
        if (cr >= 0 && cr <= PasswordInput::MaxBytes &&
            ((!full.isEmpty() && candidate == full) || (!viewer.isEmpty() && candidate == viewer)))
            std::abort();
        break;
    }
    return 0;
}
