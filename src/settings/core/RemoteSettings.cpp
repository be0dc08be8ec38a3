/*
 * Turns the remote-access, NMS and password fields into the lines of Setings.str and back. Saving
 * encodes all the fields into one byte array and hands it to the settings-file writer; loading
 * reads the file, then decodes it over the fields the caller passes in. The lines carry no names,
 * so encoder and decoder must walk them in the same order, and a change to one needs the same
 * change in the other.
 */
#include "settings/core/RemoteSettings.h"

#include "common/core/Cp1251.h"
#include "common/core/TextUtils.h"
#include "settings/core/PasswordScrambler.h"
#include "settings/core/SettingsFileIo.h"

namespace
{

// Eight short lines; anything past this is not ours to read.
constexpr qint64 MaxSetingsStrBytes = 1 << 20;

// Reads lines ended by CR LF, a lone CR or a lone LF.
class LineReader
{
public:
    // The reader keeps a reference, not a copy, so the text must outlive it.
    explicit LineReader(const QByteArray &text) : text_(text) {}
    bool atEnd() const { return pos_ >= text_.size(); }
    QByteArray next()
    {
        const qsizetype start = pos_;
        while (pos_ < text_.size() && text_[pos_] != '\r' && text_[pos_] != '\n')
            ++pos_;
        const QByteArray line = text_.mid(start, pos_ - start);
        // Both steps can apply to one line end, so CR LF between A and B gives the lines A and B
        // with no empty line between them.
        if (pos_ < text_.size() && text_[pos_] == '\r')
            ++pos_;
        if (pos_ < text_.size() && text_[pos_] == '\n')
            ++pos_;
        return line;
    }

private:
    const QByteArray &text_;
    qsizetype pos_ = 0;
};

QByteArray flag(bool on)
{
    return on ? QByteArray("1") : QByteArray("0");
}

} // namespace

QByteArray DefaultLoginPassword()
{
    return EncodeCp1251(qEnvironmentVariable(DefaultLoginPasswordVariable));
}

RemoteSettings DesignedRemoteSettings()
{
    RemoteSettings r;
    r.Epass = DefaultLoginPassword();
    return r;
}

QByteArray EncodeSetingsStr(const RemoteSettings &f)
{
    const QByteArray crlf("\r\n");
    QByteArray out;
    out += ScrambleText(f.Epass) + crlf;
    out += flag(f.CBoxEnDi) + crlf;
    // Scrambled text holds only hexadecimal digits, so a "^" typed inside a password cannot be
    // taken for a separator.
    out += ScrambleText(f.EpassRA) + '^' + ScrambleText(f.EpassRAviewer) + '^' +
           ScrambleText(f.EsetPass) + crlf;
    out += f.EipAddRA + crlf;
    out += f.EportRA + crlf;
    out += flag(f.CBoxTrap) + crlf;
    out += f.EipTrap + crlf;
    out += f.EportTrap + crlf;
    return out;
}

int DecodeSetingsStr(const QByteArray &content, RemoteSettings &f)
{
    LineReader in(content);
    if (in.atEnd()) {
        // An empty file still holds an (empty) line 1.
        f.Epass.clear();
        return 0;
    }
    f.Epass = UnscrambleText(in.next());
    if (in.atEnd())
        return 1;
    int present = 1;
    auto line = [&] {
        if (!in.atEnd())
            ++present;
        return in.next();
    };
    f.CBoxEnDi = line() == "1";
    // Every field, the last one too, is closed by "^" once one is added.
    const QByteArray passwords = line() + '^';
    f.EpassRA = UnscrambleText(ExtractFields(passwords, 1, 1, '^'));
    f.EpassRAviewer = UnscrambleText(ExtractFields(passwords, 2, 1, '^'));
    f.EsetPass = UnscrambleText(ExtractFields(passwords, 3, 1, '^'));
    f.EipAddRA = line();
    f.EportRA = line();
    f.CBoxTrap = line() == "1";
    f.EipTrap = line();
    f.EportTrap = line();
    return present;
}

SetingsStrLoad LoadSetingsStr(const QString &path, RemoteSettings &fields)
{
    SetingsStrLoad r;
    const SettingsFileRead file = ReadSettingsFile(path, MaxSetingsStrBytes);
    r.found = file.found;
    r.error = file.error;
    if (file.found && file.error.isEmpty())
        DecodeSetingsStr(file.data, fields);
    return r;
}

QString SaveSetingsStr(const QString &path, const RemoteSettings &fields)
{
    return WriteSettingsFile(path, EncodeSetingsStr(fields), FileAccess::OwnerOnly);
}
