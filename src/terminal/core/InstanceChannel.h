#pragma once
// What a later start of the console tells the one already running.
//
// A start without a reason to act ends silently, as before. A start given
// ports (--port PATH, or VEXAPBX_PORTS set) hands them to the running console
// over a local socket beside the lock, in the user's runtime folder, open to
// this user only: one line "port PATH" per port, then an empty line; the
// console answers "ok" and offers the first port to the operator. It never
// opens one by itself.
//
// A message is bounded (MaxPorts lines of at most MaxPathBytes) and a peer
// that does not finish within PeerMs is dropped; paths must be absolute and
// free of control characters.

#include <QByteArray>
#include <QObject>
#include <QStringList>

class QLocalServer;

class InstanceChannel : public QObject
{
    Q_OBJECT
public:
    static constexpr int MaxPorts = 16;
    static constexpr int MaxPathBytes = 4096;
    static constexpr int MaxPeers = 4;
    static constexpr int PeerMs = 5000;
    static constexpr int ReplyMs = 3000;

    explicit InstanceChannel(const QString &socketPath, QObject *parent = nullptr);
    ~InstanceChannel() override;

    // The running console: listens until destroyed. Call only while the
    // single-instance lock is held (an old socket file is removed).
    bool listen(QString *error = nullptr);

    // A later start: hands ports to the running console and waits up to
    // timeoutMs for its answer. False (with the reason) when none answered.
    static bool offerPorts(const QString &socketPath, const QStringList &ports,
                           QString *error = nullptr, int timeoutMs = ReplyMs);

    enum class Parse { Incomplete, Complete, Refused };
    // Reads one message; ports gets the paths of a complete one.
    static Parse parseOffer(const QByteArray &message, QStringList *ports);
    // The question the console asks about an offered port; inUse is the
    // port open now, or empty.
    static QString offerQuestion(const QString &port, const QString &inUse);
    // The bytes offerPorts sends.
    static QByteArray offerMessage(const QStringList &ports);

signals:
    void portsOffered(const QStringList &ports);

private:
    void onNewConnection();

    QString path_;
    QLocalServer *server_ = nullptr;
    int peers_ = 0;
};
