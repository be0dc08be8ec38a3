/*
 * Turns the forwarder's settings into ini text and back, and checks them before they are saved.
 * Reading is lenient: a bad line is counted and named, and the setting keeps the value it had.
 * Saving is strict: the first rule broken is returned as a message and nothing is written. Both
 * directions share the small value checks at the top, which leave their output untouched on
 * failure; the decoder relies on that to keep its defaults.
 */
#include "syslog/core/SyslogSettings.h"
#include "common/core/SaveFile.h"

#include <QFile>
#include <QSaveFile>

namespace
{

bool flag(const QByteArray &v, bool *out)
{
    if (v != "0" && v != "1")
        return false;
    *out = v == "1";
    return true;
}

// Accepts plain decimal digits only, so a sign or a blank fails. The limit of six characters keeps
// toInt() from overflowing and still lets 999999 through; leading zeros pass, so "002514" reads as
// 2514.
bool integer(const QByteArray &v, int lo, int hi, int *out)
{
    if (v.isEmpty() || v.size() > 6)
        return false;
    for (char c : v)
        if (c < '0' || c > '9')
            return false;
    const int n = v.toInt();
    if (n < lo || n > hi)
        return false;
    *out = n;
    return true;
}

// An empty value passes; a caller that needs a value must check for that itself. The range 33 to
// 126 shuts out the space, control characters and bytes above ASCII.
bool printable(const QByteArray &v, qsizetype max)
{
    if (v.size() > max)
        return false;
    for (char c : v)
        if (uchar(c) < 33 || uchar(c) > 126)
            return false;
    return true;
}

} // namespace

// Values are written as they are, with no quoting, so a line end inside one would start a new line
// in the file. SyslogSettingsRefusal() must have passed first.
QByteArray EncodeSyslogIni(const SyslogSettings &s)
{
    QByteArray f;
    f += "enabled=" + QByteArray(s.enabled ? "1" : "0") + "\r\n";
    f += "host=" + s.host + "\r\n";
    f += "port=" + QByteArray::number(s.port) + "\r\n";
    f += "transport=" + QByteArray(s.transport == SyslogTransport::Tcp ? "tcp" : "relp") + "\r\n";
    f += "tls=" + QByteArray(s.tls ? "1" : "0") + "\r\n";
    f += "cafile=" + s.caFile + "\r\n";
    f += "certfile=" + s.certFile + "\r\n";
    f += "keyfile=" + s.keyFile + "\r\n";
    f += "exchange=" + s.exchange + "\r\n";
    f += "facility=" + QByteArray::number(s.facility) + "\r\n";
    f += "enterprise=" + s.enterprise + "\r\n";
    return f;
}

SyslogSettings DecodeSyslogIni(const QByteArray &file, int *damaged, QStringList *leftOut)
{
    // Starts from the defaults and overwrites them line by line, so a key that is absent keeps its
    // default and, of repeated keys, the last good one wins.
    SyslogSettings s;
    int bad = 0;
    int number = 0;
    QByteArray text = file;
    // The pair is replaced before the single CR; otherwise each CR LF would become two line ends
    // and the reported line numbers would be too high.
    text.replace("\r\n", "\n");
    text.replace('\r', '\n');
    for (const QByteArray &line : text.split('\n')) {
        ++number;
        if (line.trimmed().isEmpty())
            continue;
        // Blanks around a key or a value (a hand edit) are not part of it.
        const qsizetype eq = line.indexOf('=');
        const QByteArray key = (eq < 0 ? line : line.left(eq)).trimmed();
        QByteArray v = eq < 0 ? QByteArray() : line.mid(eq + 1).trimmed();
        // Only the first '=' divides the line, so a path may hold more of them. A line with no
        // '=', or with one at its very start, counts as damaged.
        bool ok = eq > 0;
        if (!ok) {
        } else if (key == "enabled") {
            ok = flag(v, &s.enabled);
        } else if (key == "host") {
            ok = printable(v, 255);
            if (ok)
                s.host = v;
        } else if (key == "port") {
            ok = integer(v, 1, 65535, &s.port);
        } else if (key == "transport") {
            ok = v == "relp" || v == "tcp";
            if (ok)
                s.transport = v == "tcp" ? SyslogTransport::Tcp : SyslogTransport::Relp;
        } else if (key == "tls") {
            ok = flag(v, &s.tls);
        } else if (key == "cafile" || key == "certfile" || key == "keyfile") {
            ok = !v.contains('\0') && v.size() <= 4096;
            if (ok)
                (key == "cafile" ? s.caFile : key == "certfile" ? s.certFile : s.keyFile) = v;
        } else if (key == "exchange") {
            // A host name has no spaces: "PBX NORTH" is sent as PBX-NORTH.
            v = v.simplified().replace(' ', '-');
            ok = printable(v, 255);
            if (ok)
                s.exchange = v;
        } else if (key == "facility") {
            ok = integer(v, 0, 23, &s.facility);
        } else if (key == "enterprise") {
            int n = 0;
            // Stored in its shortest form: "007" becomes "7", which is the form
            // SyslogSettingsRefusal() asks for.
            ok = integer(v, 1, 999999, &n);
            if (ok)
                s.enterprise = QByteArray::number(n);
        } else {
            ok = false;
        }
        if (!ok) {
            ++bad;
            if (leftOut)
                *leftOut << QStringLiteral("line %1 (%2)")
                                .arg(number)
                                .arg(QString::fromLatin1(key.left(40)));
        }
    }
    if (damaged)
        *damaged = bad;
    return s;
}

QString SyslogSettingsRefusal(const SyslogSettings &s)
{
    if (!printable(s.host, 255))
        return QStringLiteral("Syslog: the collector's name may hold only letters, digits and "
                              "signs, without spaces");
    if (!printable(s.exchange, 255))
        return QStringLiteral("Syslog: the exchange's name may hold only letters, digits and "
                              "signs of US-ASCII, without spaces");
    if (s.enabled && s.host.isEmpty())
        return QStringLiteral("Syslog: name the collector, or switch forwarding off");
    if (s.port < 1 || s.port > 65535)
        return QStringLiteral("Syslog: the port must be 1 to 65535");
    if (s.facility < 0 || s.facility > 23)
        return QStringLiteral("Syslog: the facility must be 0 to 23");
    int n = 0;
    // Comparing the number's text with the original refuses leading zeros, which integer() alone
    // would let through.
    if (!integer(s.enterprise, 1, 999999, &n) || QByteArray::number(n) != s.enterprise)
        return QStringLiteral("Syslog: the enterprise number must be a number from 1 to 999999");
    const struct {
        const QByteArray &path;
        const char *what;
    } files[] = {{s.caFile, "CA file"}, {s.certFile, "certificate"}, {s.keyFile, "key"}};
    for (const auto &f : files) {
        // Checked even with TLS off, because the paths are written to the file either way. Whether
        // the files exist matters only when TLS is on.
        if (f.path.contains('\n') || f.path.contains('\r') || f.path.contains('\0'))
            return QStringLiteral("Syslog: the %1's name holds a line end").arg(f.what);
        if (s.tls && !f.path.isEmpty() && !QFile::exists(QString::fromLocal8Bit(f.path)))
            return QStringLiteral("Syslog: the %1 %2 does not exist")
                .arg(f.what, QString::fromLocal8Bit(f.path));
    }
    // True when exactly one of the two is empty; both empty is allowed and means no client
    // certificate.
    if (s.tls && s.certFile.isEmpty() != s.keyFile.isEmpty())
        return QStringLiteral("Syslog: a certificate needs its key, and a key its certificate");
    return {};
}

SyslogIniLoad LoadSyslogIni(const QString &path)
{
    SyslogIniLoad l;
    QFile f(path);
    // A missing file is not an error: the defaults are returned without a warning.
    if (!f.exists())
        return l;
    if (!f.open(QIODevice::ReadOnly)) {
        l.warning = path + QStringLiteral(": ") + f.errorString() +
                    QStringLiteral("; syslog forwarding stays off");
        return l;
    }
    int damaged = 0;
    QStringList leftOut;
    // At most 64 KiB are read; whatever follows is ignored.
    l.settings = DecodeSyslogIni(f.read(64 * 1024), &damaged, &leftOut);
    if (damaged) {
        // Only the names are shortened, to ten and an ellipsis; the count in the warning stays the
        // full one.
        if (leftOut.size() > 10)
            leftOut = leftOut.mid(0, 10) << QStringLiteral("…");
        l.warning = QStringLiteral("%1: %2 damaged lines were left out, their defaults used: %3")
                        .arg(path)
                        .arg(damaged)
                        .arg(leftOut.join(QStringLiteral(", ")));
    }
    return l;
}

QString SaveSyslogIni(const QString &path, const SyslogSettings &s)
{
    // Refused settings return before the file is opened, so the existing one stays as it was.
    if (QString r = SyslogSettingsRefusal(s); !r.isEmpty())
        return r;
    QSaveFile f(path);
    if (const QString why = SaveFileBytes(f, EncodeSyslogIni(s)); !why.isEmpty())
        return path + QStringLiteral(": ") + why;
    return {};
}
