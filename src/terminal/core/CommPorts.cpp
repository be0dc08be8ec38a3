/*
 * Builds the ordered list of serial ports, decides which of them a start selects, and explains why
 * a device cannot be used. The list merges paths from the caller, the environment and the system,
 * keeping the first of equal paths. The chosen path lives in a text file between runs:
 * SaveRememberedPort writes it, LoadRememberedPort reads it, and ChoosePortAtStart weighs it
 * against the list and the saved index, by default asking ProbePort about a path not listed.
 */
#include "terminal/core/CommPorts.h"
#include "common/core/SaveFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSerialPortInfo>
#include <QSet>
#include <algorithm>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>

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
            // For ttyS2 and ttyS10 the runs are 2 and 10, so ttyS2 sorts first, where plain text
            // order would put ttyS10 first.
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
    // At least one name is used up here; the one with less left sorts first, so ttyS comes before
    // ttyS1.
    if ((a.size() - i) != (b.size() - j))
        return (a.size() - i) < (b.size() - j);
    // Names such as tty01 and tty1 get here. Text order then decides, so two different names never
    // compare equal and the sorted order stays fixed.
    return a < b;
}

} // namespace

// Environment paths keep their given order; only the system's are sorted. Paths are compared as
// text, so a link and the device it leads to both stay in the list.
QStringList GetCommPorts(const QByteArray &envPorts, const QStringList &systemPorts)
{
    QStringList out;
    QSet<QString> seen;
    // The first of two equal paths keeps its place. Empty parts, as from an unset variable or a
    // doubled colon, are dropped.
    auto add = [&](const QString &p) {
        if (!p.isEmpty() && !seen.contains(p)) {
            seen.insert(p);
            out << p;
        }
    };
    for (const QByteArray &part : envPorts.split(':'))
        add(QString::fromLocal8Bit(part.trimmed()));
    QStringList sorted = systemPorts;
    std::sort(sorted.begin(), sorted.end(), naturalLess);
    for (const QString &p : sorted)
        add(p);
    return out;
}

QStringList GetCommPorts(const QStringList &first)
{
    QStringList system;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        system << info.systemLocation();
    // The caller's paths come ahead of the merged list and move the later indexes up: with one
    // extra path, the port at index 0 gets index 1.
    QStringList out = first;
    out.removeDuplicates();
    for (const QString &p : GetCommPorts(qgetenv("VEXAPBX_PORTS"), system))
        if (!out.contains(p))
            out << p;
    return out;
}

DeviceAccess ReadDeviceAccess(const QString &path)
{
    DeviceAccess a;
    struct stat st {
    };
    // On failure the caller gets the defaults: found false, mode 0 and empty names.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return a;
    a.found = true;
    // Drops the file type bits: 020660 becomes 0660.
    a.mode = st.st_mode & 07777;
    // An id without an account entry is shown by its number; the group below is treated the same
    // way.
    if (const passwd *pw = ::getpwuid(st.st_uid))
        a.owner = QString::fromLocal8Bit(pw->pw_name);
    else
        a.owner = QString::number(st.st_uid);
    if (const group *gr = ::getgrgid(st.st_gid))
        a.group = QString::fromLocal8Bit(gr->gr_name);
    else
        a.group = QString::number(st.st_gid);
    return a;
}

QString PortAccessAdvice(const QString &path, const DeviceAccess &access)
{
    const QString lead = QStringLiteral("This user has no access to the device. ");
    // Read and write must both be set: 0660 & 060 is 060, while 0620 & 060 is 020 and does not
    // count.
    const bool groupMayUse = (access.mode & 060) == 060;
    // Joining root, or tty (which may write every user's terminal), would
    // hand the user far more than a serial port.
    const bool groupTooWide =
        access.group == QLatin1String("root") || access.group == QLatin1String("tty");
    if (access.found && groupMayUse && !access.group.isEmpty() && !groupTooWide)
        return lead + QStringLiteral("Access is given by membership in the group %1 (sudo "
                                     "usermod -aG %1 $USER, then log in again).")
                          .arg(access.group);
    // An unexamined device has no known owner, so who stays empty. A group that has both rights
    // gets this far only when it is root or tty, and is then stated but not offered for joining.
    QString who;
    if (!access.found)
        who = QString();
    else if (groupMayUse && !access.group.isEmpty())
        who = QStringLiteral("It is open to its owner %1 and the group %2 only. ")
                  .arg(access.owner, access.group);
    else
        who = QStringLiteral("It is open to its owner %1 only. ").arg(access.owner);
    return lead + who +
           QStringLiteral("The usual group for serial devices on Debian is dialout: the "
                          "administrator gives the device to it (sudo chgrp dialout %1 && sudo "
                          "chmod 660 %1, until the device is made again; for a USB adapter a "
                          "udev rule keeps it so, e.g. SUBSYSTEM==\"tty\", "
                          "ATTRS{idVendor}==\"VVVV\", GROUP=\"dialout\", MODE=\"0660\" in "
                          "/etc/udev/rules.d/) and adds this user to the group (sudo usermod "
                          "-aG dialout $USER, then log in again).")
               .arg(path);
}

std::optional<QString> LoadRememberedPort(const QString &workDir)
{
    QFile f(QDir(workDir).filePath(QLatin1String(RememberedPortName)));
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    // One line; a device path is short, so more is not read.
    QByteArray line = f.read(4096);
    const qsizetype end = line.indexOf('\n');
    if (end >= 0)
        line.truncate(end);
    // Trimming takes off the CR that SaveRememberedPort writes before the LF. A blank first line
    // gives an empty string, not nullopt, and ChoosePortAtStart then selects no port instead of
    // using the saved index.
    return QString::fromLocal8Bit(line.trimmed());
}

QString SaveRememberedPort(const QString &workDir, const QString &path)
{
    QSaveFile f(QDir(workDir).filePath(QLatin1String(RememberedPortName)));
    if (const QString why = SaveFileBytes(f, path.toLocal8Bit() + "\r\n"); !why.isEmpty())
        return QStringLiteral("Cannot write %1: %2.").arg(f.fileName(), why);
    return {};
}

// Follows the path's links one at a time and tests each hop. An empty result means only that no
// hop gave a reason; a path that does not exist gives it too.
QString UntrustedPortReason(const QString &path, uid_t self)
{
    QString current = QFileInfo(path).absoluteFilePath();
    // Each hop of a chain of links is looked at; the kernel stops at 40.
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {
        };
        // lstat looks at the link itself, so the owner tested below is the link's and not its
        // target's.
        if (::lstat(QFile::encodeName(current).constData(), &st) != 0)
            return {};
        const bool link = S_ISLNK(st.st_mode);
        const bool node = S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode);
        if (!link && !node)
            return {};
        const QString folder = QFileInfo(current).absolutePath();
        struct stat fst {
        };
        const bool openFolder = ::stat(QFile::encodeName(folder).constData(), &fst) == 0 &&
                                (fst.st_mode & S_IWOTH) != 0;
        // With self 1000, a link in /tmp (mode 01777) owned by uid 1001 is reported; the same link
        // owned by 1000 or by root is followed to its target.
        if (openFolder && st.st_uid != self && st.st_uid != 0) {
            QString owner = QString::number(st.st_uid);
            if (const passwd *pw = ::getpwuid(st.st_uid))
                owner = QString::fromLocal8Bit(pw->pw_name);
            return QStringLiteral("%1 is a %2 of the user %3 in %4, a folder every user may "
                                  "write: another user may have put it there for this console "
                                  "to talk to. It is not opened; remove it, or choose a path in "
                                  "a folder only you can write")
                .arg(current, link ? QStringLiteral("link") : QStringLiteral("device node"), owner,
                     folder);
        }
        if (!link)
            return {};
        // symLinkTarget gives an absolute path, with a relative target resolved from the link's
        // folder, so the next hop does not depend on the current folder.
        const QString target = QFileInfo(current).symLinkTarget();
        if (target.isEmpty())
            return {};
        current = target;
    }
    return {};
}

PortPresence ProbePort(const QString &path)
{
    const QFileInfo info(path);
    // exists() follows links, so a link whose target has gone counts as missing.
    if (!info.exists())
        return PortPresence::Missing;
    const QString target = info.canonicalFilePath();
    // A file or folder in the device's place is no device to open.
    struct stat st {
    };
    if (::stat(QFile::encodeName(target).constData(), &st) != 0 || !S_ISCHR(st.st_mode))
        return PortPresence::Missing;
    // A bare pseudo-terminal number is reused by the next terminal window;
    // a link by name (a simulator's --link) is made again by its owner and
    // still names the same thing.
    const QString own = QFileInfo(path).absoluteFilePath();
    // The path is tested as given, links unresolved: /dev/pts/4 is a PseudoTerminal, while a link
    // /tmp/sim to it is a Device.
    if (own.startsWith(QLatin1String("/dev/pts/")) || own == QLatin1String("/dev/ptmx"))
        return PortPresence::PseudoTerminal;
    return PortPresence::Device;
}

QString PortAtStart::note() const
{
    if (missing.isEmpty())
        return {};
    return QStringLiteral("No port open: %1, chosen last, is not there").arg(missing);
}

// The remembered path is sought in today's list, then among the paths named at this start, then by
// probing. An added path goes at the end, so the indexes of today's ports do not change.
PortAtStart ChoosePortAtStart(const QStringList &todaysPorts, int savedIndex,
                              const std::optional<QString> &remembered,
                              const std::function<PortPresence(const QString &)> &probe,
                              const QStringList &namedNow)
{
    PortAtStart r;
    r.ports = todaysPorts;
    if (!remembered) {
        // An index outside today's list selects nothing: with 2 ports, a saved index of 2 gives
        // -1.
        r.index = savedIndex >= 0 && savedIndex < r.ports.size() ? savedIndex : -1;
        // Only "none chosen" is learnt; a device the index happens to name
        // today is not made the choice until the operator saves one.
        r.rememberNow = savedIndex < 0;
        return r;
    }
    // The remembered choice was no port, so index stays -1 even if savedIndex names a listed
    // device.
    if (remembered->isEmpty())
        return r;
    r.index = int(r.ports.indexOf(*remembered));
    if (r.index >= 0)
        return r;
    // A path named at this start is not probed, so a pseudo-terminal can be selected again this
    // way.
    if (namedNow.contains(*remembered)) {
        r.ports << *remembered;
        r.index = int(r.ports.size() - 1);
        return r;
    }
    // A device the system does not list (a by-id name given in the
    // environment last time) is still the one the user chose.
    if (probe(*remembered) == PortPresence::Device) {
        r.ports << *remembered;
        r.index = int(r.ports.size() - 1);
        return r;
    }
    // Missing and PseudoTerminal both end here with index -1, so a remembered /dev/pts/4 that is
    // neither listed nor named again is reported through note().
    r.missing = *remembered;
    return r;
}
