/*
 * Lets code that talks to Dialogs show real boxes: each override opens a Qt dialog on top of the
 * one widget given to the constructor.
 */
#pragma once
// Linemap's message boxes and file dialogs on Qt's standard ones.

#include "common/core/Dialogs.h"

class QWidget;

namespace linemap
{

class QtDialogs : public Dialogs
{
public:
    explicit QtDialogs(QWidget *parent) : parent_(parent) {}

    void information(const QString &text) override;
    void error(const QString &text) override;
    void warning(const QString &text) override;
    void errorYes(const QString &text) override;
    bool question(const QString &text) override;
    bool inputBox(const QString &caption, const QString &prompt, QString &value) override;
    bool askValue(const QString &caption, const QString &prompt, bool masked,
                  QString &value) override;
    QString openFile(const QString &caption, const QString &filter) override;
    QString saveFile(const QString &caption, const QString &filter,
                     const QString &defaultSuffix) override;
    QString chooseFolder(const QString &caption) override;

private:
    // Not owned, and read at each call, so the widget must live as long as dialogs are opened;
    // with null they have no parent window.
    QWidget *parent_;
};

} // namespace linemap
