#include "remote/core/TcpProbe.h"

#include <linux/sockios.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

TcpProbe ProbeTcp(qintptr descriptor)
{
    TcpProbe p;
    if (descriptor < 0)
        return p;
    const int fd = int(descriptor);
    int outq = 0;
    if (::ioctl(fd, SIOCOUTQ, &outq) == 0)
        p.unacked = outq;
    tcp_info info{};
    socklen_t size = sizeof info;
    // Older systems fill less of the structure: the window is known only
    // when the system's answer reaches it.
    if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) == 0 &&
        size >= offsetof(tcp_info, tcpi_snd_wnd) + sizeof info.tcpi_snd_wnd)
        p.window = info.tcpi_snd_wnd;
    return p;
}
