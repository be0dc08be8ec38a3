#pragma once
// A real rsyslog as the site's collector, run by the test itself: its own
// configuration, work folder and pid file in a temporary folder, imrelp and
// imtcp on loopback ports of their own, every message written by omfile to
// one file as "PRI|TIMESTAMP|HOSTNAME|MSGID|SD|MSG". The system's rsyslog
// (if any) is never touched.

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

struct CollectedMessage {
    int pri = -1;
    QByteArray timestamp, hostname, msgid, sd, msg;
    QByteArray param(const QByteArray &name) const; // an SD-PARAM's value, unescaped
};

class RsyslogCollector
{
public:
    // Whether rsyslogd and its RELP module are installed (else: skip).
    static bool available(QString *why);

    RsyslogCollector();
    ~RsyslogCollector();

    // The RELP input speaks TLS with this certificate and key, and takes
    // senders whose certificates the authority in ca signed (from the next
    // start on).
    void setTls(const QString &cert, const QString &key, const QString &ca)
    {
        tlsCert_ = cert;
        tlsKey_ = key;
        tlsCa_ = ca;
    }

    // Runs it in the network namespace ns, listening on address there (from
    // the next start on).
    void setNetwork(const QString &ns, const QString &address)
    {
        ns_ = ns;
        address_ = address;
    }

    // Starts rsyslogd (on the same ports after a stop); true once both
    // inputs accept connections.
    bool start(QString *error);
    void stop();
    // SIGKILL: what it held in memory is gone.
    void kill();
    bool running() const { return proc_.state() == QProcess::Running; }

    quint16 relpPort() const { return relpPort_; }
    quint16 tcpPort() const { return tcpPort_; }
    QString outputPath() const { return dir_.filePath(QStringLiteral("out.log")); }

    QList<CollectedMessage> messages() const;
    // Messages written so far (a count of the file's lines).
    int count() const;

private:
    QTemporaryDir dir_;
    QProcess proc_;
    quint16 relpPort_ = 0, tcpPort_ = 0;
    QString tlsCert_, tlsKey_, tlsCa_;
    QString ns_, address_ = QStringLiteral("127.0.0.1");
};
