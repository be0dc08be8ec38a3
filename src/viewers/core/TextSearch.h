#pragma once
// Searching the text a window shows: the terminal screen, the archive text
// and the documentation text share one routine.
//
// Each window keeps its own search position (SearchPos): 0 means the next
// press of Find Next starts from the top; otherwise it is the 1-based place
// of the last match in the view's text. The view's text is its lines joined
// by CR LF, so a line break counts two characters, in positions as in
// selections. A press searches on from the character after the last match,
// so matches never overlap; when nothing more is found the window reports it
// and the next press starts from the top again.
//
// Without "match case" only the Latin letters A to Z are folded: the
// exchange's Cyrillic texts must match as typed.

#include <QString>
#include <QStringList>

// The last words of the "not found" messages, one per window.
namespace SearchEnding
{
inline const QString Capture = QStringLiteral("\" in Capture.");
inline const QString Archive = QStringLiteral("\" in Archive.");
inline const QString Document = QStringLiteral("\" in Document.");
inline const QString Contents = QStringLiteral("\" in Contents.");
} // namespace SearchEnding

struct FindResult {
    bool found = false;
    // The match in the view's text (0-based, CR LF counting two).
    int selStart = 0;
    int selLength = 0;
    // The error box's text when nothing was found.
    QString message;
};

// The outcome of one press once the match's place (or -1) is known: the
// selection and the next SearchPos, or the message and SearchPos back to 0.
FindResult FindPressResult(qint64 at, const QString &what, bool next, int &searchPos,
                           const QString &ending);

// Lower-cases A to Z only.
QString FoldLatin(const QString &text);

// One press of Find Next. viewText is the view's whole text (lines joined by
// CR LF); searchPos is the window's SearchPos, read and updated. An empty
// search text is never found.
FindResult FindInText(const QString &viewText, const QString &what, bool matchCase, int &searchPos,
                      const QString &ending);

// The lines of a view as one text, joined by CR LF.
QString JoinViewLines(const QStringList &lines);

// A place in a view's text as line and column.
struct LinePos {
    int line = 0;
    int col = 0;
    bool operator==(const LinePos &o) const { return line == o.line && col == o.col; }
};
// The line and column of a 0-based position in lines joined by CR LF. A
// position inside a line break counts as the end of that line.
LinePos LinePosOf(const QStringList &lines, int pos);

// A selection as lines: a CR is dropped, an LF closes a line (also an empty
// one), and a last line without a line break is kept when it is not empty.
QStringList SelectionToLines(const QString &selection);

// "Find Next" in the documentation contents: from index searchPos on, the
// first line containing the text (A to Z folded). Returns the index (and sets
// searchPos past it) or -1 with the message in message (searchPos back to 0).
// An empty search text is never found.
int FindInContents(const QStringList &lines, const QString &what, int &searchPos, QString &message);
