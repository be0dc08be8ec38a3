#pragma once
// Reading a routing table, from the exchange or from its table file, into
// TableArray.
//
// From the exchange (ButtonTabStartClick) the read is a mode-4 job of the
// operation engine: state 0 (the engine's) records LineAtSend and sends
// "gr cd1 FIRST LAST."; state 1 (ours) waits, a tick at a time, for the
// "**RC ... E0" line that ends the dump, honouring Stop with a single ESC;
// state 2 completes the item (the log line). Between states 1 and 2 the
// block is taken from the screen lines since LineAtSend only, checked, and
// only then believed: TableArray is filled, the table file rewritten
// atomically and tableLoaded() emitted, which opens the table's view. A
// block that fails the check ends the job with "Error" before the operator
// is told, and changes nothing.
//
// From a file (ButtonRfromFClick, or a double click on the list) the block
// is taken from the file; nothing is written.
//
// TableArray is one array shared by all six tables; a read fills it from
// index 0 and leaves the bytes beyond its table as they were. The views
// take their own copy of their table's bytes from tableLoaded().

#include "tables/core/TableCatalogue.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <array>
#include <functional>

class Dialogs;
class OperationEngine;

class TableReader : public QObject
{
    Q_OBJECT
public:
    struct Hooks {
        // SendToPort (the ESC of a stop).
        std::function<void(const QByteArray &)> send;
        // The "Idle TimeOut (sec)" field (Edit2).
        std::function<QString()> timeoutText;
    };

    static constexpr char WaitText[] = "Please wait. Reading data.";
    static constexpr char ChoiceText[] = "Choice Table to read.";
    static constexpr char ErrorText[] = "Error reading.";
    static constexpr char DesignText[] = "Choice table to read.";

    TableReader(OperationEngine &engine, Dialogs &dialogs, QString workDir, Hooks hooks,
                QObject *parent = nullptr);

    // Time-out of a table read: the field's whole number times the table's
    // factor, in 64 bits and capped; the table's default when the field is
    // empty. False for a field that is not a whole number.
    static bool TimeoutFor(const QString &field, int table, qint32 &ticks);

    // "From PBX": starts a read of table index (-1: none selected, nothing
    // happens). False when nothing was started.
    bool ButtonTabStartClick(int index);
    // "Stop": Label3 goes back to the choice; a running read stops at its
    // next tick and sends ESC once.
    void ButtonTabStopClick();
    // "From File" and the double click on the list: reads the table's file.
    // False when nothing was shown.
    bool ButtonRfromFClick(int index);

    // The table being read from the exchange, -1 when none.
    int tableBeingRead() const { return reading_; }
    const std::array<quint8, TableCatalogue::MaxBytes> &tableArray() const { return TableArray; }
    QString label3() const { return label3_; }
    QString workDir() const { return workDir_; }

signals:
    void label3Changed(const QString &text);
    // A table was read: its bytes (a copy of the first Bytes of TableArray).
    void tableLoaded(int index, const QByteArray &bytes);

private:
    void step(OperationEngine &engine);
    void jobEnded(int reason);
    void setLabel3(const QString &text);
    void storeBytes(const QByteArray &bytes);

    OperationEngine &engine_;
    Dialogs &dialogs_;
    QString workDir_;
    Hooks hooks_;
    std::array<quint8, TableCatalogue::MaxBytes> TableArray{};
    int reading_ = -1;
    QString pendingWriteError_;
    QString label3_ = DesignText;
};
