// Watches the break requests that reach the operating system. A pseudo-
// terminal cannot carry a break to its other side, so the test checks the
// next best thing: the break is really asked for on the open port's file
// descriptor (TIOCSBRK, then TIOCCBRK), as it would be on a serial line.
//
// This file defines ioctl() for the test program; the serial port library
// then calls it, and it passes every request on to the C library's ioctl.
#include "BreakIoctlProbe.h"

#include <asm/ioctls.h>
#include <cstdarg>
#include <dlfcn.h>
#include <unistd.h>

namespace
{
QList<BreakRequest> g_requests;

QString fdPath(int fd)
{
    char buf[256];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
    const ssize_t n = ::readlink(link.constData(), buf, sizeof buf - 1);
    return n > 0 ? QString::fromLocal8Bit(buf, int(n)) : QString();
}
} // namespace

QList<BreakRequest> BreakRequests()
{
    return g_requests;
}

void ClearBreakRequests()
{
    g_requests.clear();
}

extern "C" int ioctl(int fd, unsigned long request, ...)
{
    using RealIoctl = int (*)(int, unsigned long, ...);
    static const auto real = reinterpret_cast<RealIoctl>(dlsym(RTLD_NEXT, "ioctl"));
    va_list ap;
    va_start(ap, request);
    void *arg = va_arg(ap, void *);
    va_end(ap);
    const int result = real(fd, request, arg);
    if (request == TIOCSBRK || request == TIOCCBRK) {
        BreakRequest r;
        r.on = request == TIOCSBRK;
        r.device = fdPath(fd);
        r.result = result;
        r.at.start();
        g_requests << r;
    }
    return result;
}
