#pragma once
// The end of the desktop session reaches a Linux program as SIGTERM, SIGHUP
// or SIGINT. A handler may not touch Qt, so it only writes a byte into a
// socket pair; the event loop reads it and emits sessionEnding() on the main
// thread, where the console closes the port and files and writes its
// settings before it exits.

#include <QObject>

class QSocketNotifier;

class SessionEndSignals : public QObject
{
    Q_OBJECT
public:
    // Installs the handlers; only one instance per process.
    explicit SessionEndSignals(QObject *parent = nullptr);
    ~SessionEndSignals() override;

signals:
    void sessionEnding(int signalNumber);

private:
    void readSignal();
    QSocketNotifier *notifier_ = nullptr;
};
