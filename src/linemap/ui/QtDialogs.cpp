/*
 * Shows each message, question or file choice as a modal Qt dialog over parent_. The calls block
 * until the user answers. A cancelled text entry gives false and a cancelled file or folder choice
 * an empty string. File dialogs start in the process's current directory.
 */
#include "linemap/ui/QtDialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace linemap
{

namespace
{
QString Title()
{
    return QApplication::applicationName();
}
} // namespace

void QtDialogs::information(const QString &text)
{
    QMessageBox::information(parent_, Title(), text);
}

void QtDialogs::error(const QString &text)
{
    QMessageBox::critical(parent_, Title(), text);
}

void QtDialogs::warning(const QString &text)
{
    QMessageBox::warning(parent_, Title(), text);
}

void QtDialogs::errorYes(const QString &text)
{
    QMessageBox::critical(parent_, Title(), text, QMessageBox::Yes);
}

bool QtDialogs::question(const QString &text)
{
    // Answering No and closing the box both give false.
    return QMessageBox::question(parent_, Title(), text) == QMessageBox::Yes;
}

bool QtDialogs::inputBox(const QString &caption, const QString &prompt, QString &value)
{
    bool ok = false;
    const QString v =
        QInputDialog::getText(parent_, caption, prompt, QLineEdit::Normal, value, &ok);
    // value presets the field and is written only on OK, so a cancel leaves the caller's text
    // alone; an accepted empty text still returns true.
    if (ok)
        value = v;
    return ok;
}

bool QtDialogs::askValue(const QString &caption, const QString &prompt, bool masked, QString &value)
{
    bool ok = false;
    const QString v = QInputDialog::getText(
        parent_, caption, prompt, masked ? QLineEdit::Password : QLineEdit::Normal, value, &ok);
    if (ok)
        value = v;
    return ok;
}

QString QtDialogs::openFile(const QString &caption, const QString &filter)
{
    return QFileDialog::getOpenFileName(parent_, caption, QDir::currentPath(), filter);
}

QString QtDialogs::saveFile(const QString &caption, const QString &filter,
                            const QString &defaultSuffix)
{
    // Built as an object since the static getSaveFileName() takes no default suffix: with the
    // suffix xlsx, the typed name "list" comes back as list.xlsx.
    QFileDialog dialog(parent_, caption, QDir::currentPath(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(defaultSuffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

QString QtDialogs::chooseFolder(const QString &caption)
{
    return QFileDialog::getExistingDirectory(parent_, caption, QDir::currentPath());
}

} // namespace linemap
