#pragma once
// View.ini in the working folder: how the windows show their text, kept
// across a restart. Keys in the INI form; a save changes only its key's
// value and leaves every other byte as it was (a key a later version adds,
// one added by hand, a comment, CR LF line ends, a byte-order mark):
//   [Times]
//   Terminal=true     the terminal's times gutter shown
//   Archive=false     the archive viewer's
// A missing file, key or unreadable value: the gutter is off, as the
// windows have always started. Setings.ini has no word to spare for this:
// its words 9 to 15 are written back as they were read.

#include <QString>

inline const QString ViewIniName = QStringLiteral("View.ini");

struct ViewSettings {
    bool terminalTimes = false;
    bool archiveTimes = false;

    bool operator==(const ViewSettings &) const = default;
};

// The keys, for SaveViewSetting.
inline const QString TerminalTimesKey = QStringLiteral("Times/Terminal");
inline const QString ArchiveTimesKey = QStringLiteral("Times/Archive");

ViewSettings LoadViewSettings(const QString &workDir);
// Writes one key, keeping every other; empty on success, else the failure.
QString SaveViewSetting(const QString &workDir, const QString &key, bool on);
