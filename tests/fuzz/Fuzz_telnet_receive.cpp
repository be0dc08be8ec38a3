// The telnet window's receive rule: any bytes, cut into chunks anywhere,
// keep the view within its bounds and the session line on the text.
#include "telnet/core/SessionView.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    SessionView v;
    v.appendBlock("caption");
    // The first byte picks the chunk length, as a socket might deliver.
    const size_t chunk = 1 + data[0] % 16;
    for (size_t at = 1; at < size; at += chunk) {
        const size_t n = std::min(chunk, size - at);
        const QByteArray bytes(reinterpret_cast<const char *>(data + at), qsizetype(n));
        v.showReceived(bytes);
        if (bytes.size() > 2 && bytes[1] == '\x7f')
            v.enterTyped();
        if (bytes.size() > 2 && bytes[1] == '\x7e')
            v.stepSessionLine();
    }
    if (v.lineCount() > SessionView::MaxLines || v.sessionLine() < 0 ||
        v.sessionLine() >= v.lineCount())
        std::abort();
    qint64 bytes = 0;
    for (int i = 0; i < v.lineCount(); ++i) {
        bytes += v.line(i).size();
        if (v.line(i).size() > SessionView::MaxLineBytes)
            std::abort();
        for (char c : v.line(i)) {
            const auto b = static_cast<unsigned char>(c);
            if (b == 0 || b == 1 || b == 8 || b == 10 || b == 13)
                std::abort();
        }
    }
    if (bytes != v.byteCount() || bytes > SessionView::MaxBytes)
        std::abort();
    return 0;
}
