#pragma once
// A far end in a network namespace of its own, joined to the test's by a
// veth pair: for the faults loopback cannot make (a slow link, a host whose
// packets vanish without a word). Needs root and the ip and tc tools; when
// either is missing, skipReason() says so and the test skips.

#include <QByteArray>
#include <QCoreApplication>
#include <QHostAddress>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <unistd.h>

class NetnsPeer
{
public:
    NetnsPeer()
    {
        if (::geteuid() != 0) {
            skip_ = "needs root for network namespaces";
            return;
        }
        for (const char *tool : {"ip", "tc"})
            if (QStandardPaths::findExecutable(tool).isEmpty() &&
                QStandardPaths::findExecutable(tool, {"/usr/sbin", "/sbin"}).isEmpty()) {
                skip_ = QString("the %1 tool is missing (package iproute2)").arg(tool);
                return;
            }
        // Names unique to this process: tests run in parallel.
        const int id = int(::getpid() % 60000);
        ns_ = QString("vexa-t%1").arg(id);
        here_ = QString("vx%1a").arg(id);
        there_ = QString("vx%1b").arg(id);
        const QString net = QString("10.%1.%2.").arg(100 + id / 250 % 150).arg(id % 250);
        hereAddr_ = net + "1";
        thereAddr_ = net + "2";
        ip({"netns", "del", ns_}, true);
        ip({"link", "del", here_}, true);
        if (!ip({"netns", "add", ns_}) ||
            !ip({"link", "add", here_, "type", "veth", "peer", "name", there_}) ||
            !ip({"link", "set", there_, "netns", ns_}) ||
            !ip({"addr", "add", hereAddr_ + "/24", "dev", here_}) ||
            !ip({"link", "set", here_, "up"}) ||
            !ip({"netns", "exec", ns_, "ip", "addr", "add", thereAddr_ + "/24", "dev", there_}) ||
            !ip({"netns", "exec", ns_, "ip", "link", "set", there_, "up"}) ||
            !ip({"netns", "exec", ns_, "ip", "link", "set", "lo", "up"})) {
            skip_ = "cannot make a network namespace: " + error_;
            return;
        }
    }
    ~NetnsPeer()
    {
        if (!ns_.isEmpty()) {
            ip({"link", "del", here_}, true);
            ip({"netns", "del", ns_}, true);
        }
    }
    NetnsPeer(const NetnsPeer &) = delete;
    NetnsPeer &operator=(const NetnsPeer &) = delete;

    QString skipReason() const { return skip_; }
    QHostAddress here() const { return QHostAddress(hereAddr_); }
    QHostAddress there() const { return QHostAddress(thereAddr_); }
    QString ns() const { return ns_; }

    // What the far end sends is limited to `rate` (tc's units: "1mbit").
    bool limitFarEndTo(const QString &rate)
    {
        return ip({"netns", "exec", ns_, "tc", "qdisc", "replace", "dev", there_, "root", "tbf",
                   "rate", rate, "burst", "4kb", "latency", "2s"});
    }
    // Both directions of the link shaped alike by tc's netem ("delay",
    // "100ms", "loss", "5%"): each packet meets it once.
    bool shapeLink(const QStringList &netem)
    {
        const QStringList qdisc = {"qdisc", "replace", "dev"};
        const QStringList rest = QStringList{"root", "netem"} + netem;
        return ip(QStringList{"netns", "exec", ns_, "tc"} + qdisc + QStringList{there_} + rest) &&
               run("tc", qdisc + QStringList{here_} + rest);
    }
    // Both directions limited to `rate` (tc's tbf; where netem is missing,
    // a slow link all the same).
    bool limitBothWaysTo(const QString &rate)
    {
        const QStringList tbf = {"root", "tbf", "rate", rate, "burst", "4kb", "latency", "2s"};
        return ip(QStringList{"netns", "exec", ns_, "tc", "qdisc", "replace", "dev", there_} +
                  tbf) &&
               run("tc", QStringList{"qdisc", "replace", "dev", here_} + tbf);
    }
    // One packet in oneIn lost at random at the far end, either way (nftables).
    bool dropAtRandom(int oneIn)
    {
        const QString rule = QString("numgen random mod %1 0 counter drop").arg(oneIn);
        return ip({"netns", "exec", ns_, "nft", "add table inet lossy"}) &&
               ip({"netns", "exec", ns_, "nft",
                   "add chain inet lossy in { type filter hook input priority 0; }"}) &&
               ip({"netns", "exec", ns_, "nft",
                   "add chain inet lossy out { type filter hook output priority 0; }"}) &&
               ip({"netns", "exec", ns_, "nft", "add rule inet lossy in " + rule}) &&
               ip({"netns", "exec", ns_, "nft", "add rule inet lossy out " + rule});
    }
    // The far end's cable is pulled (every packet to and from it vanishes,
    // nobody is told), or plugged in again.
    bool cutFarEnd(bool cut)
    {
        return ip({"netns", "exec", ns_, "ip", "link", "set", there_, cut ? "down" : "up"});
    }
    // A program run inside the namespace.
    void startInside(QProcess &p, const QStringList &command)
    {
        p.start("ip", QStringList{"netns", "exec", ns_} + command);
    }
    QString errorText() const { return error_; }

private:
    bool ip(const QStringList &args, bool quiet = false) { return run("ip", args, quiet); }
    bool run(const QString &program, const QStringList &args, bool quiet = false)
    {
        QProcess p;
        p.start(program, args);
        if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit ||
            p.exitCode() != 0) {
            if (!quiet)
                error_ = program + ' ' + args.join(' ') + ": " +
                         QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
            return false;
        }
        return true;
    }

    QString skip_, error_;
    QString ns_, here_, there_, hereAddr_, thereAddr_;
};
