#pragma once
// The window's side of the Dialogs interface: Qt message boxes, the input
// box, our value dialog and the file dialogs, all modal over one parent.

#include "common/core/Dialogs.h"

class QWidget;

class QtDialogs : public Dialogs
{
public:
    // title: the caption of the message boxes (the application's display name
    // when empty).
    explicit QtDialogs(QWidget *parent = nullptr, const QString &title = QString());

    void setParent(QWidget *parent) { parent_ = parent; }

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
    QString title() const;

    QWidget *parent_;
    QString title_;
};

// File filters may come as Qt filters ("Text (*.txt);;All (*)") or as
// "description|pattern" pairs with ";"-separated patterns; the latter are
// turned into the former.
QString QtFileFilter(const QString &filter);
