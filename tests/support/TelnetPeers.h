#pragma once
// The telnet programs of the field, run by a test on loopback and ended by
// it, to check the console against the peers operators really use:
//  - TelnetServerPeer: the telnet server (telnetd), one per connection,
//    behind socat listening on 127.0.0.1; instead of a login it runs the
//    program given (a shell, a sink that records what it is sent);
//  - TelnetClientPeer: the telnet client on a pseudo-terminal, typed into
//    and read as an operator's screen.
// scripts/setup installs the programs; MissingTelnetPeers() names any that
// are not there, so a test can skip saying exactly what is missing.
//
// Both end with the test (the destructor stops them) and with a test that
// dies (they get a signal when it does).

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <sys/types.h>

// "" when telnet, telnetd and socat are all there; else which are missing.
QString MissingTelnetPeers();

class TelnetServerPeer
{
public:
    TelnetServerPeer() = default;
    ~TelnetServerPeer();
    TelnetServerPeer(const TelnetServerPeer &) = delete;
    TelnetServerPeer &operator=(const TelnetServerPeer &) = delete;

    // Listens on a free loopback port; every connection gets a telnetd that
    // runs `program` (a path without blanks, commas or colons). False, with
    // errorText(), when it is not listening within 5 s.
    bool start(const QString &program);
    void stop();
    quint16 port() const { return port_; }
    QString errorText() const { return error_; }

private:
    QProcess socat_;
    quint16 port_ = 0;
    QString error_;
};

class TelnetClientPeer
{
public:
    TelnetClientPeer() = default;
    ~TelnetClientPeer();
    TelnetClientPeer(const TelnetClientPeer &) = delete;
    TelnetClientPeer &operator=(const TelnetClientPeer &) = delete;

    // Runs telnet with these arguments on a new pseudo-terminal.
    bool start(const QStringList &arguments);
    void stop();
    // Keys as the operator types them (Enter is CR).
    void type(const QByteArray &keys);
    // Everything the client has shown so far.
    QByteArray screen();
    // Runs the event loop until the screen holds text; false after ms.
    bool waitForScreen(const QByteArray &text, int ms = 5000);
    QString errorText() const { return error_; }

private:
    pid_t pid_ = -1;
    int master_ = -1;
    QByteArray screen_;
    QString error_;
};
