#pragma once
// Class.dat: the names of the 64 trunk groups, one line each (line k names
// group k - 1), CR LF line ends, code page 1251 bytes. An empty line means
// the group has no name.
//
// Always 64 slots: a short file leaves the missing groups without a name,
// lines after the 64th are ignored. Saving writes exactly 64 lines through a
// temporary file renamed over the old one; a name holding a line break is
// saved on one line (the break becomes a blank), so the next load finds
// every group on its own line.
//
// The table views show a group without a name as "Free"; the settings
// page's name grid shows it empty. names() and setNames() carry the raw
// bytes (QByteArray, code page 1251): the widgets convert at their edge.

#include <QByteArray>
#include <QList>
#include <QString>
#include <array>

class TrunkGroupNames
{
public:
    static constexpr int Count = 64;
    static constexpr char FileName[] = "Class.dat";
    static constexpr char FreeName[] = "Free";

    // The file's path in the working folder.
    static QString PathIn(const QString &workDir);

    // Loads a file; false (names all empty) when it does not exist or
    // cannot be read.
    bool load(const QString &path);
    // Reads file contents (for tests and the fuzz target).
    void loadFromText(const QByteArray &text);
    // Writes 64 lines atomically; empty on success, else the reason.
    QString save(const QString &path) const;

    // Group g's name, empty when it has none or g is outside 0-63.
    QByteArray name(int g) const;
    // Group g's name, or "Free" when it has none.
    QByteArray nameOrFree(int g) const;
    bool hasName(int g) const { return !name(g).isEmpty(); }
    // The file was read (load() found it, or the names were set).
    bool loaded() const { return loaded_; }
    // Group g has a line in the file (empty or not).
    bool hasLine(int g) const { return loaded_ && g >= 0 && g < lineCount_; }

    // The 64 names in group order (the settings page's grid column 1).
    QList<QByteArray> names() const;
    // Takes up to 64 names; missing ones are empty.
    void setNames(const QList<QByteArray> &names);

private:
    std::array<QByteArray, Count> names_;
    bool loaded_ = false;
    int lineCount_ = 0;
};
