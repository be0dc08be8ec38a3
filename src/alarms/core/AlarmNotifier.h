#pragma once
// Where the alarm watch posts a desktop notice: the window gives it the
// tray icon; tests give it a recorder.

#include <QString>

class AlarmNotifier
{
public:
    virtual ~AlarmNotifier() = default;
    virtual void notify(const QString &title, const QString &text) = 0;
};
