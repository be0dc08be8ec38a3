#pragma once
// The alarm rules on the settings page: one row per rule (the text, whether
// it is a regular expression, whether case must match, the severity,
// whether to notify), with "Add" and "Remove". The group only edits; the
// page's Save asks refusal(asRead) first and then has the console's core
// save the rules; Cancel shows the rules in effect again.

#include "alarms/core/AlarmRules.h"

#include <QWidget>

class QPushButton;
class QTableWidget;

class AlarmRulesGroup : public QWidget
{
    Q_OBJECT
public:
    enum Column { ColText, ColRegex, ColCase, ColSeverity, ColNotify, ColumnCount };

    explicit AlarmRulesGroup(QWidget *parent = nullptr);

    QList<AlarmRule> rules() const;
    void setRules(const QList<AlarmRule> &rules);
    // What Save refuses (a bad regular expression, an empty text, ...),
    // naming the row; empty when the rules can be saved.
    QString refusal() const;
    // What Save refuses of these rows for Alarms.ini read as asRead: the
    // rows' own refusal first, then the file's (AlarmsSaveRefusal).
    QString refusal(const AlarmsLoad &asRead) const;

    void addRow(const AlarmRule &rule = AlarmRule{});

    QTableWidget *GridAlarms;
    QPushButton *ButtonAddAlarm, *ButtonRemoveAlarm, *ButtonCloseAlarms;
};
