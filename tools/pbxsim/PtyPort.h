#pragma once
// The simulated exchange's end of a pseudo-terminal.
//
// The console opens the slave device as it would a serial port; the exchange
// reads and writes the master. The port keeps a slave descriptor of its own
// open for its whole life, so the master never reports a hang-up while no
// console is attached, and the line stays raw (no echo by the terminal
// driver, no line editing, bytes unchanged) between console restarts.
//
// Output is taken from an OutputQueue as fast as the pseudo-terminal accepts
// it, or at an emulated line speed in bytes per second. An open of the slave
// device by another process is reported (slaveOpened), so the exchange can
// greet each new console.

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

class OutputQueue;
class QSocketNotifier;

class PtyPort : public QObject
{
    Q_OBJECT
public:
    explicit PtyPort(OutputQueue &output, QObject *parent = nullptr);
    ~PtyPort() override;

    bool open(QString *error);
    QString devicePath() const { return m_device; }

    // A symbolic link to the slave device, removed again by the destructor.
    bool createLink(const QString &path, QString *error);

    // 0: unlimited.
    void setBytesPerSecond(int bps);

    // Call after output was queued.
    void kick();

    // Discards what was written but not yet read by any console.
    void discardUnread();

    // Bytes written by the exchange that the slave side has not yet read.
    int unreadBytes() const;
    // True when nothing waits in the queue or in the port.
    bool outputIdle() const;

signals:
    void received(const QByteArray &bytes);
    void slaveOpened();
    void outputDrained();

private:
    void readMaster();
    void writeMaster();
    void paceTick();
    void readOpens();
    void updateWriteNotifier();

    OutputQueue &m_output;
    int m_master = -1;
    int m_slave = -1;
    int m_inotify = -1;
    QString m_device;
    QString m_link;
    QSocketNotifier *m_readNotifier = nullptr;
    QSocketNotifier *m_writeNotifier = nullptr;
    QSocketNotifier *m_openNotifier = nullptr;
    QByteArray m_pending; // taken from the queue, not yet accepted by the pty
    int m_bps = 0;
    double m_credit = 0;
    QTimer m_paceTimer;
    QElapsedTimer m_paceClock;
};
