/*
 * Carries SIGTERM, SIGHUP and SIGINT from onSignal() to readSignal() through a socket pair that
 * exists before the handlers are installed and outlives their removal.
 */
#include "terminal/core/SessionEndSignals.h"

#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
int pipeFds[2] = {-1, -1};

void onSignal(int sig)
{
    unsigned char b = static_cast<unsigned char>(sig);
    // Nothing else is safe here; a full pipe loses only a repeated signal.
    [[maybe_unused]] ssize_t n = ::write(pipeFds[0], &b, 1);
}
} // namespace

SessionEndSignals::SessionEndSignals(QObject *parent) : QObject(parent)
{
    // On failure no handler is installed, so the signals keep the action they already had.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pipeFds) != 0)
        return;
    notifier_ = new QSocketNotifier(pipeFds[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &SessionEndSignals::readSignal);
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGHUP, SIGINT})
        ::sigaction(sig, &sa, nullptr);
}

SessionEndSignals::~SessionEndSignals()
{
    // Default actions come back first, so a late signal cannot write to a closed descriptor.
    struct sigaction sa = {};
    sa.sa_handler = SIG_DFL;
    for (int sig : {SIGTERM, SIGHUP, SIGINT})
        ::sigaction(sig, &sa, nullptr);
    for (int &fd : pipeFds) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

void SessionEndSignals::readSignal()
{
    unsigned char b = 0;
    // Takes one byte per activation; any left over keeps the socket readable and triggers the
    // notifier again.
    if (::read(pipeFds[1], &b, 1) == 1)
        emit sessionEnding(b);
}
