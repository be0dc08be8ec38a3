/*
 * Puts questions and messages to the operator and hands back the answer before the caller goes on.
 * The message boxes share one helper, showBox, while text entry and file choice use their own
 * dialogs. The parent is read at each call, so a changed parent counts from the next dialog. File
 * filters pass through QtFileFilter first, so callers may use either notation.
 */
#include "common/ui/QtDialogs.h"

#include "common/ui/AskValue.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QTimer>

QtDialogs::QtDialogs(QWidget *parent, const QString &title) : parent_(parent), title_(title) {}

namespace
{

// Boxes carry outside text (device paths, peers' words): shown as it is,
// never as markup. The box is raised over its window: without a window
// manager nothing else would put it there.
QMessageBox::StandardButton showBox(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                    const QString &text, QMessageBox::StandardButtons buttons,
                                    QMessageBox::StandardButton byDefault)
{
    QMessageBox box(icon, title, text, buttons, parent);
    // The default format guesses, so text that looks like HTML would be rendered as such.
    box.setTextFormat(Qt::PlainText);
    if (byDefault != QMessageBox::NoButton)
        box.setDefaultButton(byDefault);
    // Queued before exec() because exec() blocks: the call runs once the box's own event loop
    // turns. With the box as context it is dropped if the box goes first.
    QTimer::singleShot(0, &box, [&box] {
        box.raise();
        box.activateWindow();
    });
    const int r = box.exec();
    return box.clickedButton() ? box.standardButton(box.clickedButton())
                               : QMessageBox::StandardButton(r);
}

} // namespace

QString QtDialogs::title() const
{
    return title_.isEmpty() ? QGuiApplication::applicationDisplayName() : title_;
}

void QtDialogs::information(const QString &text)
{
    showBox(parent_, QMessageBox::Information, title(), text, QMessageBox::Ok, QMessageBox::Ok);
}

void QtDialogs::error(const QString &text)
{
    showBox(parent_, QMessageBox::Critical, title(), text, QMessageBox::Ok, QMessageBox::Ok);
}

void QtDialogs::warning(const QString &text)
{
    showBox(parent_, QMessageBox::Warning, title(), text, QMessageBox::Ok, QMessageBox::Ok);
}

void QtDialogs::errorYes(const QString &text)
{
    showBox(parent_, QMessageBox::Critical, title(), text, QMessageBox::Yes, QMessageBox::Yes);
}

// Escape or closing the box counts as No, the box's escape button, so only an explicit Yes gives
// true.
bool QtDialogs::question(const QString &text)
{
    return showBox(parent_, QMessageBox::Question, title(), text,
                   QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) == QMessageBox::Yes;
}

bool QtDialogs::inputBox(const QString &caption, const QString &prompt, QString &value)
{
    bool ok = false;
    const QString text =
        QInputDialog::getText(parent_, caption, prompt, QLineEdit::Normal, value, &ok);
    // A cancelled dialog returns an empty string, so ok alone tells it from an accepted blank; on
    // cancel value keeps its text.
    if (ok)
        value = text;
    return ok;
}

bool QtDialogs::askValue(const QString &caption, const QString &prompt, bool masked, QString &value)
{
    return AskValue(caption, prompt, masked, value, parent_);
}

QString QtDialogs::openFile(const QString &caption, const QString &filter)
{
    return QFileDialog::getOpenFileName(parent_, caption, QString(), QtFileFilter(filter));
}

QString QtDialogs::saveFile(const QString &caption, const QString &filter,
                            const QString &defaultSuffix)
{
    // Built by hand because the static getSaveFileName() takes no default suffix; the suffix is
    // added to a name typed without one. Cancelling gives a null string.
    QFileDialog dialog(parent_, caption, QString(), QtFileFilter(filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(defaultSuffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

QString QtDialogs::chooseFolder(const QString &caption)
{
    return QFileDialog::getExistingDirectory(parent_, caption);
}

// "Text|*.txt;*.log|All|*" becomes "Text (*.txt *.log);;All (*)". Text without a bar, empty
// included, passes unchanged.
QString QtFileFilter(const QString &filter)
{
    if (!filter.contains(QLatin1Char('|')))
        return filter;
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    // Steps by pairs; a last description without a pattern is left out.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString &p : patterns)
            p = p.trimmed();
        const QString joined = patterns.join(QLatin1Char(' '));
        // Descriptions often carry their patterns already: "Text (*.txt)".
        const QString &description = parts[i];
        // "Text (*.txt)|*.txt" stays "Text (*.txt)" instead of listing the pattern twice.
        filters << (description.endsWith(")") && description.contains(joined)
                        ? description
                        : description + " (" + joined + ")");
    }
    return filters.join(QStringLiteral(";;"));
}
