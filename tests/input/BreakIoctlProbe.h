#pragma once
// Break requests (TIOCSBRK / TIOCCBRK) the test program made, in order.

#include <QElapsedTimer>
#include <QList>
#include <QString>

struct BreakRequest {
    bool on = false;  // TIOCSBRK (true) or TIOCCBRK
    QString device;   // what the file descriptor is open on
    int result = 0;   // what the system answered
    QElapsedTimer at; // when
};

QList<BreakRequest> BreakRequests();
void ClearBreakRequests();
