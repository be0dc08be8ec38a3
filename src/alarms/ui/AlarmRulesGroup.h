#pragma once
// The alarm rules on the settings page: one row per rule (the text, whether
// it is a regular expression, whether case must match, the severity,
// whether to notify), with "Add" and "Remove". The group only edits; the
// page's Save asks refusal() first and then save(), Cancel calls reload().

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

    void addRow(const AlarmRule &rule = AlarmRule{});

    // Alarms.ini as it was read (or last saved): a Save writes it only when
    // the rules differ, keeping the lines it left out.
    AlarmsLoad fileAsRead;

    QTableWidget *GridAlarms;
    QPushButton *ButtonAddAlarm, *ButtonRemoveAlarm, *ButtonCloseAlarms;
};
