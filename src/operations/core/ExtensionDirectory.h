#pragma once
// The extension directory: every extension of the exchange with the address
// of its class-of-service cell in PBX memory, loaded once at start-up from
// cos.dat (written by Linemap) and never changed afterwards. The file keeps
// its lines in ascending order of extension, so look-ups are a bisection.
//
// The class-of-service change, monitor and call-mode operations derive the
// other per-extension cells from the address (status = address + AD29,
// call mode = address + 1800, hexadecimal).

#include <QByteArray>
#include <QString>
#include <vector>

class Dialogs;

struct ExtensionEntry {
    quint16 extension = 0;
    QByteArray cosAddress; // at most 4 characters, as cos.dat holds it
};

class ExtensionDirectory
{
public:
    // The table holds this many entries; usable lines beyond it are ignored.
    static constexpr int Capacity = 4000;

    struct LoadReport {
        bool fileFound = false;
        int loaded = 0;
        int ignoredBeyondCapacity = 0;
        // Lines with 2-4 hex digits in the first field that are no decimal
        // number: skipped (Linemap never writes them).
        int rejected = 0;
    };

    // Reads cos.dat from its text (CR LF lines, first field before the TAB).
    LoadReport loadFromText(const QByteArray &text);
    // Reads the file; a missing file leaves the directory empty.
    LoadReport loadFile(const QString &path);
    // Start-up load of "cos.dat" in the working folder, with the operator's
    // warnings: the missing-file text, or how many lines did not fit. False
    // when the file is missing (the telephone panel is then unavailable for
    // the rest of the run). A hint, when given, follows the missing-file text.
    bool loadAtStartup(const QString &workingFolder, Dialogs &dialogs,
                       const QString &whereHint = {});

    // Whether cos.dat was there at start-up; the telephone panel stays
    // disabled for the whole run otherwise.
    bool available() const { return available_; }

    int count() const { return int(entries_.size()); }
    // index is 1-based (1..count).
    const ExtensionEntry &entry(int index) const { return entries_[size_t(index - 1)]; }

    // Bisection over entries 1..count. True with the entry's 1-based index
    // when found; index is left unspecified otherwise.
    bool FindExtension(quint16 number, int &index) const;

private:
    std::vector<ExtensionEntry> entries_;
    bool available_ = false;
};
