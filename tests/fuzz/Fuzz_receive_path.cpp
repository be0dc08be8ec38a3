// Serial bytes into the receive path: chunk sizes, the hold and a small line
// limit come from the input too, so trimming and replay are exercised.
#include "terminal/core/ReceivePath.h"
#include "terminal/core/TerminalScreen.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    TerminalScreen screen;
    ReceivePath path(screen, nullptr);
    path.setLineLimit(size > 0 ? data[0] % 40 : 20);
    size_t at = 1;
    while (at < size) {
        const size_t n = std::min<size_t>(data[at] % 13, size - at - 1);
        const bool toggleHold = data[at] & 0x80;
        ++at;
        path.SerialPortNG1RxClusterEvent(
            QByteArray(reinterpret_cast<const char *>(data + at), qsizetype(n)));
        at += n;
        if (toggleHold)
            path.CaptureClick();
    }
    if (path.captureView())
        path.CaptureClick();
    if (screen.lineCount() < 1 || screen.currentLine() != screen.lineCount() - 1)
        std::abort();
    (void)screen.tailText(3);
    return 0;
}
