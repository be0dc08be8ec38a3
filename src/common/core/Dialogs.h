#pragma once
// Every message box, question, input box and file dialog that a core rule
// shows goes through this interface. The window implements it with Qt; tests
// script the answers and read the exact texts.

#include <QString>

class Dialogs
{
public:
    virtual ~Dialogs() = default;

    // Plain information box (OK).
    virtual void information(const QString &text) = 0;
    // Error box (error icon, OK).
    virtual void error(const QString &text) = 0;
    // Warning box (warning icon, OK).
    virtual void warning(const QString &text) = 0;
    // Error icon with a single Yes button (the automatic login's failure box).
    virtual void errorYes(const QString &text) = 0;
    // Question icon, Yes and No; true on Yes.
    virtual bool question(const QString &text) = 0;
    // The standard input box: caption, prompt, initial text; true on OK with
    // the entered text in value.
    virtual bool inputBox(const QString &caption, const QString &prompt, QString &value) = 0;
    // Our own value dialog (masked for passwords).
    virtual bool askValue(const QString &caption, const QString &prompt, bool masked,
                          QString &value) = 0;
    // File dialogs: an empty result means cancelled. Filters are Qt filters
    // ("Text (*.txt);;All (*)"); "description|*.a;*.b" pairs are accepted too.
    virtual QString openFile(const QString &caption, const QString &filter) = 0;
    virtual QString saveFile(const QString &caption, const QString &filter,
                             const QString &defaultSuffix) = 0;
    virtual QString chooseFolder(const QString &caption) = 0;
};
