/*
 * Builds the port list in two passes through one duplicate filter: the environment's paths go in
 * first and unsorted, the system's follow in natural order. A path in both therefore keeps its
 * earlier place. The overload without arguments only gathers the inputs.
 */
#include "terminal/core/CommPorts.h"

#include <QSerialPortInfo>
#include <QSet>
#include <algorithm>

namespace
{

// Compares names with digit runs taken as numbers.
bool naturalLess(const QString &a, const QString &b)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype ei = i, ej = j;
            while (ei < a.size() && a[ei].isDigit())
                ++ei;
            while (ej < b.size() && b[ej].isDigit())
                ++ej;
            const qulonglong na = a.mid(i, ei - i).toULongLong();
            const qulonglong nb = b.mid(j, ej - j).toULongLong();
            if (na != nb)
                return na < nb;
            i = ei;
            j = ej;
            continue;
        }
        if (a[i] != b[j])
            return a[i] < b[j];
        ++i;
        ++j;
    }
    // One name is used up here, so the one with less left comes first: "ttyS" before "ttyS1".
    if ((a.size() - i) != (b.size() - j))
        return (a.size() - i) < (b.size() - j);
    // Names equal by number can still differ in leading zeros, such as "tty02" and "tty2"; plain
    // comparison gives them a fixed order.
    return a < b;
}

} // namespace

QStringList GetCommPorts(const QByteArray &envPorts, const QStringList &systemPorts)
{
    QStringList out;
    QSet<QString> seen;
    auto add = [&](const QString &p) {
        if (!p.isEmpty() && !seen.contains(p)) {
            seen.insert(p);
            out << p;
        }
    };
    // Empty parts, as from "a::b" or an unset variable, are dropped by add().
    for (const QByteArray &part : envPorts.split(':'))
        add(QString::fromLocal8Bit(part.trimmed()));
    QStringList sorted = systemPorts;
    std::sort(sorted.begin(), sorted.end(), naturalLess);
    for (const QString &p : sorted)
        add(p);
    return out;
}

QStringList GetCommPorts()
{
    QStringList system;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        system << info.systemLocation();
    return GetCommPorts(qgetenv("VEXAPBX_PORTS"), system);
}
