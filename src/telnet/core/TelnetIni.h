#pragma once
// telnet.ini: the telnet window's list of named connections, one per line
// (CR LF), five fields each closed by "^":
//   Name^Host^Port^CrLfMark^EchoMark^
// A mark counts as set only when it is exactly "    X" (four blanks and a
// capital X); whatever else the cell held is kept as it stands.
//
// Saving keeps the grid's row order and leaves out, without a word, rows
// with an empty name or a host that is not a dotted IPv4 address. A row
// that would be written with "^", CR or LF in a cell is refused with a
// message naming it: read back, its fields would shift. The file is
// replaced atomically, so a failed write leaves the old list intact.

#include <QByteArray>
#include <QList>
#include <QString>

struct TelnetEntry {
    QByteArray name, host, port, crlf, echo;
    bool operator==(const TelnetEntry &) const = default;
};

// The text of a set mark.
extern const QByteArray TelnetMarkSet;
bool IsTelnetMarkSet(const QByteArray &cell);
// A double click on a mark cell: set when not exactly set, else " ".
QByteArray ToggledTelnetMark(const QByteArray &cell);

// Every line of the file, in order (no filtering: a hand-edited file may
// hold rows that a save would leave out).
QList<TelnetEntry> DecodeTelnetIni(const QByteArray &file);

// The file's bytes for the grid's rows (rows[0] is grid row 1). On a row
// that cannot be stored, returns false with badRow set to its grid row.
bool EncodeTelnetIni(const QList<TelnetEntry> &rows, QByteArray &out, int &badRow);

// Reads the file; a missing file is reported through exists, a file that
// is there but cannot be read through error.
QList<TelnetEntry> LoadTelnetIni(const QString &path, bool *exists = nullptr,
                                 QString *error = nullptr);
// Encodes and writes the file atomically. Returns an empty text on success,
// else the message for the operator (nothing is written then).
QString SaveTelnetIni(const QString &path, const QList<TelnetEntry> &rows);
