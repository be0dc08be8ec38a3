#pragma once
// Dialogs for tests: records every text shown and answers from scripts.

#include "common/core/Dialogs.h"

#include <QQueue>
#include <QStringList>
#include <functional>
#include <utility>

class ScriptedDialogs : public Dialogs
{
public:
    // Every box shown, as "kind: text" (kind: information, error, warning,
    // errorYes, question, inputBox, askValue, openFile, saveFile, chooseFolder).
    QStringList shown;

    QQueue<bool> questionAnswers; // default when empty: true (Yes)
    QQueue<QString> inputAnswers; // inputBox/askValue: a null QString means Cancel
    QQueue<QString> fileAnswers;  // open/save/choose: empty means cancelled
    // Runs while a question stands (once per question), as events do while
    // a real box waits for its answer.
    std::function<void()> duringQuestion;

    void information(const QString &t) override { shown << "information: " + t; }
    void error(const QString &t) override { shown << "error: " + t; }
    void warning(const QString &t) override { shown << "warning: " + t; }
    void errorYes(const QString &t) override { shown << "errorYes: " + t; }
    bool question(const QString &t) override
    {
        shown << "question: " + t;
        if (duringQuestion)
            std::exchange(duringQuestion, nullptr)();
        return questionAnswers.isEmpty() ? true : questionAnswers.dequeue();
    }
    bool inputBox(const QString &caption, const QString &prompt, QString &value) override
    {
        shown << "inputBox: " + caption + " | " + prompt + " | " + value;
        return answer(value);
    }
    bool askValue(const QString &caption, const QString &prompt, bool, QString &value) override
    {
        shown << "askValue: " + caption + " | " + prompt;
        return answer(value);
    }
    QString openFile(const QString &caption, const QString &) override
    {
        shown << "openFile: " + caption;
        return fileAnswers.isEmpty() ? QString() : fileAnswers.dequeue();
    }
    QString saveFile(const QString &caption, const QString &, const QString &) override
    {
        shown << "saveFile: " + caption;
        return fileAnswers.isEmpty() ? QString() : fileAnswers.dequeue();
    }
    QString chooseFolder(const QString &caption) override
    {
        shown << "chooseFolder: " + caption;
        return fileAnswers.isEmpty() ? QString() : fileAnswers.dequeue();
    }

private:
    bool answer(QString &value)
    {
        if (inputAnswers.isEmpty())
            return false;
        QString a = inputAnswers.dequeue();
        if (a.isNull())
            return false;
        value = a;
        return true;
    }
};
