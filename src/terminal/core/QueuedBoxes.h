#pragma once
// Message boxes shown after the current handler has returned.
//
// A modal box opened inside the serial read handler runs a nested event
// loop while the handler is still on the stack, so the port's next bytes are
// not read until the exchange sends more: a job can time out although its
// reply has arrived. A box opened inside the start-up lets serial data flow
// before the start-up has finished (the NMS link not yet configured). So
// failures found on the receive path (capture, log, the line itself) and
// by the services started at start-up are posted here and shown from the
// event loop, one box at a time, in the order posted. A text already
// waiting is not queued twice.
//
// As a Dialogs, the boxes that only inform (information, error, warning)
// are queued; those that need an answer go straight to the dialogs given.

#include "common/core/Dialogs.h"

#include <QObject>
#include <QStringList>

class QueuedBoxes : public QObject, public Dialogs
{
    Q_OBJECT
public:
    explicit QueuedBoxes(Dialogs &dialogs, QObject *parent = nullptr);

    // Queues an error box with this text.
    void post(const QString &text) { queue(Kind::Error, text); }
    // Texts waiting to be shown.
    QStringList waiting() const;

    void information(const QString &text) override { queue(Kind::Information, text); }
    void error(const QString &text) override { queue(Kind::Error, text); }
    void warning(const QString &text) override { queue(Kind::Warning, text); }
    void errorYes(const QString &text) override { dialogs_.errorYes(text); }
    bool question(const QString &text) override { return dialogs_.question(text); }
    bool inputBox(const QString &caption, const QString &prompt, QString &value) override
    {
        return dialogs_.inputBox(caption, prompt, value);
    }
    bool askValue(const QString &caption, const QString &prompt, bool masked,
                  QString &value) override
    {
        return dialogs_.askValue(caption, prompt, masked, value);
    }
    QString openFile(const QString &caption, const QString &filter) override
    {
        return dialogs_.openFile(caption, filter);
    }
    QString saveFile(const QString &caption, const QString &filter,
                     const QString &defaultSuffix) override
    {
        return dialogs_.saveFile(caption, filter, defaultSuffix);
    }
    QString chooseFolder(const QString &caption) override { return dialogs_.chooseFolder(caption); }

private:
    enum class Kind { Information, Error, Warning };
    struct Box {
        Kind kind;
        QString text;
        bool operator==(const Box &o) const { return kind == o.kind && text == o.text; }
    };
    void queue(Kind kind, const QString &text);
    void showWaiting();

    Dialogs &dialogs_;
    QList<Box> waiting_;
    bool scheduled_ = false;
    bool showing_ = false;
};
