/*
 * Converts Setings.ini between its 30 bytes, the fifteen words and the settings the controls show.
 * Loading goes from bytes to words, settles the line limit and then derives the settings, so both
 * results agree; saving writes the words alone. When the file gives nothing usable, words and
 * settings both come from the designed states.
 */
#include "settings/core/SettingsWords.h"

#include "settings/core/SettingsFileIo.h"

#include <QDir>

QByteArray SettingsWords::toBytes() const
{
    QByteArray out(FileSize, '\0');
    for (int i = 0; i < Count; ++i) {
        // Low byte first: the limit 60000 is EA60 in hexadecimal and is stored as 60 EA.
        out[2 * i] = char(words_[size_t(i)] & 0xFF);
        out[2 * i + 1] = char(words_[size_t(i)] >> 8);
    }
    return out;
}

SettingsWords SettingsWords::fromBytes(const QByteArray &bytes)
{
    SettingsWords w;
    // Stops at the last whole word, so 5 bytes give words 1 and 2, the fifth byte is dropped and
    // the other words stay 0.
    for (int i = 0; i < Count && 2 * i + 1 < bytes.size(); ++i)
        w.words_[size_t(i)] = quint16(uchar(bytes[2 * i]) | (uchar(bytes[2 * i + 1]) << 8));
    return w;
}

SerialSettings DesignedSerialSettings(quint16 defaultLineLimit)
{
    SerialSettings s;
    s.lineLimit = defaultLineLimit;
    return s;
}

SettingsWords DesignedSettingsWords(quint16 defaultLineLimit)
{
    const SerialSettings s = DesignedSerialSettings(defaultLineLimit);
    SettingsWords w;
    w.set(SettingsWords::Speed, quint16(s.speedIndex));
    // The designed portIndex is -1, which would become 65535 as a word, so the first port is named
    // here directly.
    w.set(SettingsWords::Port, 0);
    w.set(SettingsWords::SendCr, s.sendCr ? 1 : 0);
    w.set(SettingsWords::SendLf, s.sendLf ? 1 : 0);
    w.set(SettingsWords::Timeout, quint16(s.timeoutSeconds));
    w.set(SettingsWords::AutoLogin, s.autoLogin ? 1 : 0);
    w.set(SettingsWords::LineLimit, defaultLineLimit);
    return w;
}

SerialSettings SerialSettingsFromWords(const SettingsWords &words)
{
    SerialSettings s;
    const int speed = words.at(SettingsWords::Speed);
    // The list has eight speeds, so 7 is kept and 8 or more becomes 0, which is 1200 baud.
    s.speedIndex = speed < int(SpeedList.size()) ? speed : 0;
    // Passed on unchecked, because the length of the port list is not known here; whoever uses it
    // must check the range.
    s.portIndex = words.at(SettingsWords::Port);
    s.sendCr = words.at(SettingsWords::SendCr) != 0;
    s.sendLf = words.at(SettingsWords::SendLf) != 0;
    s.timeoutSeconds = words.at(SettingsWords::Timeout);
    s.autoLogin = words.at(SettingsWords::AutoLogin) != 0;
    s.lineLimit = words.at(SettingsWords::LineLimit);
    return s;
}

namespace
{

// With the default 60000, a stored 0 becomes 60000, 19 becomes 100, and 20 or more stays as it is,
// even between 20 and 99.
void settleLineLimit(SettingsWords &words, quint16 defaultLineLimit)
{
    const quint16 limit = words.at(SettingsWords::LineLimit);
    if (limit == 0)
        words.set(SettingsWords::LineLimit, defaultLineLimit);
    else if (limit < SmallestWorkingLineLimit)
        words.set(SettingsWords::LineLimit, SmallestLineLimit);
}

} // namespace

SetingsIniLoad LoadSetingsIni(const QString &path, quint16 defaultLineLimit)
{
    SetingsIniLoad r;
    // At most 30 bytes are asked for, so anything after them in a longer file is ignored without
    // an error.
    const SettingsFileRead file = ReadSettingsFile(path, SettingsWords::FileSize);
    r.found = file.found;
    r.error = file.error;
    if (!file.found || !file.error.isEmpty() || file.data.size() < 2) {
        // Nothing to go by: the controls keep their designed states, and the
        // words say the same, so a close before the first Save stores what
        // the operator saw ("Send CR" on, time-out 20), not zeros.
        r.words = DesignedSettingsWords(defaultLineLimit);
        r.settings = DesignedSerialSettings(defaultLineLimit);
        if (file.found && file.error.isEmpty())
            r.error = QStringLiteral("%1 holds %2 bytes instead of %3; the default settings "
                                     "are used")
                          .arg(QDir::toNativeSeparators(path))
                          .arg(file.data.size())
                          .arg(SettingsWords::FileSize);
        return r;
    }
    r.words = SettingsWords::fromBytes(file.data);
    if (file.data.size() < SettingsWords::FileSize)
        r.error = QStringLiteral("%1 holds %2 bytes instead of %3; the missing settings read "
                                 "as 0")
                      .arg(QDir::toNativeSeparators(path))
                      .arg(file.data.size())
                      .arg(SettingsWords::FileSize);
    // Must come before the settings are derived, or they would carry the unsettled limit while the
    // words hold the settled one.
    settleLineLimit(r.words, defaultLineLimit);
    r.settings = SerialSettingsFromWords(r.words);
    return r;
}

QString SaveSetingsIni(const QString &path, const SettingsWords &words)
{
    return WriteSettingsFile(path, words.toBytes());
}
