/*
 * Runs a private rsyslogd for a test and parses what it collected. The constructor picks the
 * ports, start() writes a configuration into the temporary folder and returns once both inputs
 * accept connections, and the daemon then appends each message as one "|"-separated line to a file
 * there. The readers share only that file with the daemon, so they work while it runs and after it
 * has ended. available() belongs before start(), so that a test can skip where rsyslog is absent.
 */
#include "RsyslogCollector.h"

#include "LoopbackPort.h"
#include "PumpUntil.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTcpSocket>

namespace
{
const char ModuleDir[] = "/usr/lib/x86_64-linux-gnu/rsyslog";

// Looks along PATH first, then in the sbin folders, which an ordinary user's PATH often leaves
// out. Empty when neither has it.
QString rsyslogd()
{
    QString p = QStandardPaths::findExecutable(QStringLiteral("rsyslogd"));
    if (p.isEmpty())
        p = QStandardPaths::findExecutable(QStringLiteral("rsyslogd"), {"/usr/sbin", "/sbin"});
    return p;
}

// Makes a real connection and drops it at once; blocks for at most 200 ms.
bool accepts(const QString &address, quint16 port)
{
    QTcpSocket s;
    s.connectToHost(QHostAddress(address), port);
    const bool ok = s.waitForConnected(200);
    s.abort();
    return ok;
}
} // namespace

QByteArray CollectedMessage::param(const QByteArray &name) const
{
    // The leading blank makes the whole name match: "ip" is not found inside srcip="...".
    const QByteArray key = ' ' + name + "=\"";
    const qsizetype at = sd.indexOf(key);
    if (at < 0)
        return {};
    QByteArray v;
    for (qsizetype i = at + key.size(); i < sd.size(); ++i) {
        // A backslash is dropped and the byte after it taken as it stands, so an escaped quote
        // does not end the value: a\"b reads as a"b.
        if (sd[i] == '\\' && i + 1 < sd.size()) {
            v += sd[++i];
            continue;
        }
        if (sd[i] == '"')
            break;
        v += sd[i];
    }
    return v;
}

// Writes to why only when the answer is false; why must not be null.
bool RsyslogCollector::available(QString *why)
{
    if (rsyslogd().isEmpty()) {
        *why = "rsyslogd is not installed (scripts/setup installs rsyslog)";
        return false;
    }
    if (!QFile::exists(QString::fromLatin1(ModuleDir) + "/imrelp.so")) {
        *why = "rsyslog's RELP input is not installed (scripts/setup installs rsyslog-relp)";
        return false;
    }
    return true;
}

RsyslogCollector::RsyslogCollector()
{
    // Picked once here, not in start(), so a collector stopped and started again keeps its ports.
    relpPort_ = FreeLoopbackPort();
    tcpPort_ = FreeLoopbackPort();
}

RsyslogCollector::~RsyslogCollector()
{
    stop();
}

bool RsyslogCollector::start(QString *error)
{
    QDir(dir_.path()).mkpath("work");
    const QString conf = dir_.filePath("rsyslog.conf");
    QFile f(conf);
    f.open(QIODevice::WriteOnly);
    // The %4 part is empty without a certificate. With one it turns TLS on for the RELP input
    // only; the TCP input stays plain.
    f.write(QStringLiteral(
                "global(workDirectory=\"%1/work\" maxMessageSize=\"16k\")\n"
                "module(load=\"imrelp\")\n"
                "module(load=\"imtcp\")\n"
                "template(name=\"each\" type=\"list\") {\n"
                "  property(name=\"pri\") constant(value=\"|\")\n"
                "  property(name=\"timereported\" dateFormat=\"rfc3339\") constant(value=\"|\")\n"
                "  property(name=\"hostname\") constant(value=\"|\")\n"
                "  property(name=\"msgid\") constant(value=\"|\")\n"
                "  property(name=\"structured-data\") constant(value=\"|\")\n"
                "  property(name=\"msg\") constant(value=\"\\n\")\n"
                "}\n"
                "ruleset(name=\"collect\") {\n"
                "  action(type=\"omfile\" file=\"%1/out.log\" template=\"each\")\n"
                "}\n"
                "input(type=\"imrelp\" address=\"%5\" port=\"%2\" ruleset=\"collect\"%4)\n"
                "input(type=\"imtcp\" address=\"%5\" port=\"%3\" ruleset=\"collect\")\n")
                .arg(dir_.path())
                .arg(relpPort_)
                .arg(tcpPort_)
                .arg(tlsCert_.isEmpty()
                         ? QString()
                         : QStringLiteral(" tls=\"on\" tls.myCert=\"%1\" tls.myPrivKey=\"%2\" "
                                          "tls.caCert=\"%3\" tls.authMode=\"certvalid\"")
                               .arg(tlsCert_, tlsKey_, tlsCa_))
                .arg(address_)
                .toUtf8());
    f.close();
    // Its complaints (the tests' probes of its ports among them) go to a file.
    proc_.setStandardOutputFile(dir_.filePath("rsyslogd.out"), QIODevice::Append);
    proc_.setStandardErrorFile(dir_.filePath("rsyslogd.out"), QIODevice::Append);
    // -n keeps rsyslogd in the foreground, so proc_ follows the daemon itself. Its own pid file
    // keeps it apart from a system rsyslogd.
    const QStringList args = {"-n",
                              "-f",
                              conf,
                              "-i",
                              dir_.filePath("rsyslogd.pid"),
                              "-M",
                              QString::fromLatin1(ModuleDir)};
    // "ip netns exec" runs it in place of itself: the process is rsyslogd.
    if (ns_.isEmpty())
        proc_.start(rsyslogd(), args);
    else
        proc_.start(QStringLiteral("ip"), QStringList{"netns", "exec", ns_, rsyslogd()} + args);
    if (!proc_.waitForStarted(5000)) {
        *error = "rsyslogd did not start: " + proc_.errorString();
        return false;
    }
    // A daemon that dies early, say over its configuration, ends the wait at once instead of after
    // 15 s; the second running() then tells that from success.
    if (!PumpUntil(
            [&] {
                return !running() || (accepts(address_, relpPort_) && accepts(address_, tcpPort_));
            },
            15000) ||
        !running()) {
        *error = "rsyslogd did not open its inputs";
        return false;
    }
    return true;
}

// SIGTERM lets rsyslogd shut down in order; it is killed only after 10 s. Does nothing when the
// process has already ended, as after kill().
void RsyslogCollector::stop()
{
    if (proc_.state() == QProcess::NotRunning)
        return;
    proc_.terminate();
    if (!proc_.waitForFinished(10000)) {
        proc_.kill();
        proc_.waitForFinished(3000);
    }
}

// Ends the daemon without warning, as a crash would, and waits until it is gone.
void RsyslogCollector::kill()
{
    proc_.kill();
    proc_.waitForFinished(3000);
}

// Empty while there is no output file yet.
QList<CollectedMessage> RsyslogCollector::messages() const
{
    QFile f(outputPath());
    QList<CollectedMessage> out;
    if (!f.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        CollectedMessage m;
        QList<QByteArray> p;
        qsizetype from = 0;
        for (int i = 0; i < 4; ++i) {
            const qsizetype bar = line.indexOf('|', from);
            // With no bar left, the field takes the rest of the line and the later ones come out
            // empty.
            p << line.mid(from, bar < 0 ? -1 : bar - from);
            from = bar < 0 ? line.size() : bar + 1;
        }
        // The structured data ends at its last "]" (a value may hold "|").
        const QByteArray rest = line.mid(from);
        const qsizetype end = rest.startsWith('[') ? rest.indexOf("]|") : rest.indexOf('|');
        // cut is the index of the bar after the structured data. "-|hi" gives cut 1, so sd is "-"
        // and msg "hi"; with brackets, the +1 keeps the "]" in sd.
        const qsizetype cut = end < 0 ? rest.size() : (rest.startsWith('[') ? end + 1 : end);
        m.pri = p.value(0).toInt();
        m.timestamp = p.value(1);
        m.hostname = p.value(2);
        m.msgid = p.value(3);
        m.sd = rest.left(cut);
        m.msg = rest.mid(cut + 1);
        // A UTF-8 message may start with a byte-order mark; without it, tests can compare the
        // plain text.
        if (m.msg.startsWith("\xEF\xBB\xBF"))
            m.msg.remove(0, 3);
        out << m;
    }
    return out;
}

// Counts line ends, so a line still being written is not included.
int RsyslogCollector::count() const
{
    QFile f(outputPath());
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    return int(f.readAll().count('\n'));
}
