#pragma once
// What the archive and documentation windows do with their text views:
// the text as the search sees it (lines joined by CR LF), selecting a match
// found in it, the lines as displayed (for printing with word wrap), and
// the scroll position kept in the documentation history.

#include <QString>
#include <QStringList>

class QPlainTextEdit;
class Dialogs;
class FindDialog;

namespace TextViewTools
{
// The view's lines (its paragraphs, whatever the wrap).
QStringList lines(const QPlainTextEdit *view);
// The lines as displayed: with word wrap on, each wrapped piece is a line.
QStringList displayLines(QPlainTextEdit *view);
// The selected text with LF line breaks.
QString selectedText(const QPlainTextEdit *view);
// Selects length characters from start in the CR LF-joined text of lines,
// shows the selection and gives the view the focus.
void selectRange(QPlainTextEdit *view, const QStringList &lines, int start, int length);
// One press of the find dialog's Find Next on view.
void findNext(QPlainTextEdit *view, const FindDialog *dialog, int &searchPos, const QString &ending,
              Dialogs &dialogs);
// Replaces the text: bytes in code page 1251 with CR LF (or LF) line ends.
// A NUL byte is shown as a visible sign so the text after it stays in view.
void setBytes(QPlainTextEdit *view, const QByteArray &bytes);
} // namespace TextViewTools
