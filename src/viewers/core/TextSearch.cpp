/*
 * Finds a text in a view's joined lines or in a list of lines, and turns positions and selections
 * back into lines. FindInText looks for the match and hands its place to FindPressResult, which
 * builds the outcome and moves searchPos; FindInContents does both itself and counts in line
 * indexes. Nothing is kept here between presses: the caller owns searchPos and passes it back for
 * the next one.
 */
#include "viewers/core/TextSearch.h"

QString FoldLatin(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        const ushort u = c.unicode();
        if (u >= 'A' && u <= 'Z')
            c = QChar(ushort(u + ('a' - 'A')));
    }
    return out;
}

FindResult FindPressResult(qint64 at, const QString &what, bool next, int &searchPos,
                           const QString &ending)
{
    FindResult r;
    if (at < 0) {
        searchPos = 0;
        r.message = (next ? QStringLiteral("There are no further occurences of ")
                          : QStringLiteral("Could not find ")) +
                    QLatin1Char('"') + what + ending;
        return r;
    }
    // Stored 1-based, so a match at the very start gives 1 and cannot be taken for a fresh search.
    searchPos = int(at + 1);
    r.found = true;
    r.selStart = int(at);
    r.selLength = int(what.size());
    return r;
}

FindResult FindInText(const QString &viewText, const QString &what, bool matchCase, int &searchPos,
                      const QString &ending)
{
    // A match of 3 characters at index 4 left searchPos at 5, so start becomes 8 and the scan goes
    // on at index 7, right behind the match.
    const bool next = searchPos != 0;
    // A next search starts at the character after the last match's first
    // one plus its length; a text that has since shrunk (the terminal drops
    // its oldest lines) simply has nothing further.
    const qint64 start = next ? qint64(searchPos) + what.size() : 1;
    qsizetype at = -1;
    // The empty check also guards p[0] below, which needs at least one character.
    if (!what.isEmpty() && start - 1 <= viewText.size()) {
        if (matchCase) {
            at = viewText.indexOf(what, qsizetype(start - 1), Qt::CaseSensitive);
        } else {
            // Fold the pattern once and compare folded characters in place,
            // so a press over a big text makes no copy of it.
            const QString pat = FoldLatin(what);
            const QChar *h = viewText.constData();
            const QChar *p = pat.constData();
            const qsizetype n = viewText.size(), m = pat.size();
            // Must fold as FoldLatin does, or the folded pattern would miss matches.
            const auto fold = [](ushort u) { return u >= 'A' && u <= 'Z' ? ushort(u + 32) : u; };
            const ushort first = p[0].unicode();
            for (qsizetype i = qsizetype(start - 1); i + m <= n; ++i) {
                if (fold(h[i].unicode()) != first)
                    continue;
                qsizetype k = 1;
                while (k < m && fold(h[i + k].unicode()) == p[k].unicode())
                    ++k;
                if (k == m) {
                    at = i;
                    break;
                }
            }
        }
    }
    return FindPressResult(at, what, next, searchPos, ending);
}

QString JoinViewLines(const QStringList &lines)
{
    return lines.join(QStringLiteral("\r\n"));
}

LinePos LinePosOf(const QStringList &lines, int pos)
{
    LinePos lp;
    int rest = pos;
    for (int i = 0; i < lines.size(); ++i) {
        const int len = int(lines[i].size());
        if (rest <= len || i == lines.size() - 1)
            return {i, std::min(rest, len)};
        rest -= len + 2;
        if (rest < 0)
            return {i, len};
    }
    return lp;
}

QStringList SelectionToLines(const QString &selection)
{
    QStringList out;
    QString cur;
    for (QChar c : selection) {
        if (c == QLatin1Char('\r'))
            continue;
        if (c == QLatin1Char('\n')) {
            out << cur;
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.isEmpty())
        out << cur;
    return out;
}

int FindInContents(const QStringList &lines, const QString &what, int &searchPos, QString &message)
{
    // An empty text is never found, as in every other search.
    const QString pat = FoldLatin(what);
    // searchPos is one past the last hit's line, so a line with several matches is reported once.
    for (int i = std::max(0, searchPos); !what.isEmpty() && i < lines.size(); ++i) {
        if (FoldLatin(lines[i]).contains(pat)) {
            searchPos = i + 1;
            message.clear();
            return i;
        }
    }
    message = (searchPos != 0 ? QStringLiteral("There are no further occurences of ")
                              : QStringLiteral("Could not find ")) +
              QLatin1Char('"') + what + SearchEnding::Contents;
    searchPos = 0;
    return -1;
}
