/*
 * Reads and sets the text of a plain text view and marks search matches in it. findNext takes the
 * view's lines afresh, joins them for the search and hands the same list to selectRange, so that
 * offsets in the joined text can be turned into places in the document.
 */
#include "viewers/ui/TextViewTools.h"

#include "common/core/Cp1251.h"
#include "common/core/Dialogs.h"
#include "viewers/core/TextSearch.h"
#include "viewers/ui/FindDialog.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QTextLayout>

namespace TextViewTools
{

QStringList lines(const QPlainTextEdit *view)
{
    QStringList out;
    const QTextDocument *doc = view->document();
    out.reserve(doc->blockCount());
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        out << b.text();
    return out;
}

QStringList displayLines(QPlainTextEdit *view)
{
    if (view->lineWrapMode() == QPlainTextEdit::NoWrap)
        return lines(view);
    QStringList out;
    // Lay every block out at the view's width, as the view shows it.
    const int width = view->viewport()->width() - 2 * int(view->document()->documentMargin());
    for (QTextBlock b = view->document()->begin(); b.isValid(); b = b.next()) {
        const QString text = b.text();
        QTextLayout layout(text, view->font());
        QTextOption opt;
        opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(opt);
        layout.beginLayout();
        bool any = false;
        for (QTextLine l = layout.createLine(); l.isValid(); l = layout.createLine()) {
            // The width must be set before the next createLine, and a very narrow view must not
            // make it zero or negative.
            l.setLineWidth(std::max(1, width));
            QString piece = text.mid(l.textStart(), l.textLength());
            while (piece.endsWith(QLatin1Char(' ')))
                piece.chop(1);
            out << piece;
            any = true;
        }
        layout.endLayout();
        // A paragraph that gave no line still takes up one empty line in the result.
        if (!any)
            out << QString();
    }
    return out;
}

QString selectedText(const QPlainTextEdit *view)
{
    return view->textCursor().selection().toPlainText();
}

void selectRange(QPlainTextEdit *view, const QStringList &lines, int start, int length)
{
    const LinePos from = LinePosOf(lines, start);
    const LinePos to = LinePosOf(lines, start + length);
    const QTextDocument *doc = view->document();
    QTextCursor c(view->document());
    c.setPosition(doc->findBlockByNumber(from.line).position() + from.col);
    c.setPosition(doc->findBlockByNumber(to.line).position() + to.col, QTextCursor::KeepAnchor);
    view->setTextCursor(c);
    view->ensureCursorVisible();
    view->setFocus();
}

void findNext(QPlainTextEdit *view, const FindDialog *dialog, int &searchPos, const QString &ending,
              Dialogs &dialogs)
{
    const QStringList ls = lines(view);
    const FindResult r =
        FindInText(JoinViewLines(ls), dialog->findText(), dialog->matchCase(), searchPos, ending);
    if (!r.found) {
        dialogs.error(r.message);
        return;
    }
    selectRange(view, ls, r.selStart, r.selLength);
}

void setBytes(QPlainTextEdit *view, const QByteArray &bytes)
{
    QByteArray b = bytes;
    b.replace("\r\n", "\n");
    QString text = DecodeCp1251(b);
    // One character replaces one, so the offsets after it do not shift.
    text.replace(QChar(0), QChar(0x2400));
    view->setPlainText(text);
}

} // namespace TextViewTools
