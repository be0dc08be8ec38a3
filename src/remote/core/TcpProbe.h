#pragma once
// What the system knows about a connected TCP socket's far end: how much of
// what it took the peer has acknowledged, and the receive window the peer
// last advertised.

#include <QtGlobal>

struct TcpProbe {
    qint64 unacked = -1; // bytes the system holds (sent and unacknowledged, or unsent); -1 unknown
    qint64 window = -1;  // the peer's advertised window in bytes; -1 unknown
};

TcpProbe ProbeTcp(qintptr descriptor);
