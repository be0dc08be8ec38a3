#pragma once
// The one link to the exchange's maintenance port. Everything sent to the
// exchange goes through send() unchanged; everything received comes out as
// chunkReceived() signals of at most ChunkSize bytes, in arrival order, on
// the thread that owns the link (the main thread).
//
// Real link: QtSerialLink (8N1, no flow control, RTS/DTR raised). Tests: an
// in-memory link, or the real one on a pseudo-terminal served by pbxsim.

#include <QByteArray>
#include <QObject>
#include <QString>

class SerialLink : public QObject
{
    Q_OBJECT
public:
    static constexpr int ChunkSize = 12;

    using QObject::QObject;
    ~SerialLink() override = default;

    // Opens the port; on failure the port stays closed and openError() says
    // why.
    virtual bool open(const QString &portName, qint32 baud) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // Writes the bytes unchanged, without blocking; lost when closed.
    virtual void send(const QByteArray &bytes) = 0;
    // Holds the line in the break state (true) or releases it.
    virtual void setBreak(bool on) = 0;
    // Bytes handed to send() that the line has not written yet. A sender that
    // may outrun the line (a remote user's paste) waits while this is high.
    virtual qint64 pendingBytes() const { return 0; }

    // ---- Failures of the line (open, write, loss) ----
    enum class OpenFailure { None, Missing, Denied, Busy, Other };
    // Why the last open() failed: the kind and the system's text. Cleared by
    // a successful open().
    OpenFailure openFailure() const { return openFailure_; }
    QString openError() const { return openError_; }

signals:
    // The port failed while open (adapter unplugged, pseudo-terminal ended)
    // and has been closed; reason is the system's text.
    void lost(const QString &reason);
    // A write failed (reason: the system's text), or went out.
    void writeFailed(const QString &reason);
    void written();

protected:
    void setOpenFailure(OpenFailure kind, const QString &text)
    {
        openFailure_ = kind;
        openError_ = text;
    }

private:
    OpenFailure openFailure_ = OpenFailure::None;
    QString openError_;
    // ---- end of failures ----

signals:
    void chunkReceived(const QByteArray &chunk);
    // The chunks of one read from the port have all been handed over;
    // control goes back to the event loop (and so to painting) next.
    void burstEnded();
};
