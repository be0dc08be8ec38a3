#include "remote/core/KeepAlive.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

bool SetKeepAlive(qintptr descriptor)
{
    if (descriptor < 0)
        return false;
    const int fd = int(descriptor);
    const int on = 1;
    bool ok = ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on) == 0;
    ok = ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &KeepIdleSecs, sizeof(int)) == 0 && ok;
    ok = ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &KeepIntervalSecs, sizeof(int)) == 0 && ok;
    ok = ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &KeepCount, sizeof(int)) == 0 && ok;
    const unsigned int userTimeoutMs = UserTimeoutSecs * 1000u;
    ok = ::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeoutMs, sizeof userTimeoutMs) ==
             0 &&
         ok;
    return ok;
}
