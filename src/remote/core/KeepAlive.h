#pragma once
// TCP keep-alive on a connected socket: a peer that vanished without a word
// (power cut, cable pulled, a firewall that forgot the connection) is noticed
// after KeepIdleSecs of silence and KeepCount unanswered probes
// KeepIntervalSecs apart, instead of holding the connection until the
// system's retransmission time-out, or for ever on a connection we only read.

#include <QtGlobal>

inline constexpr int KeepIdleSecs = 60;
inline constexpr int KeepIntervalSecs = 10;
inline constexpr int KeepCount = 3;

// A peer that leaves sent bytes unacknowledged this long is given up
// (TCP_USER_TIMEOUT): keep-alive does not run while data waits, and the
// system's retransmissions alone take a quarter of an hour.
inline constexpr int UserTimeoutSecs = 75;

// True when every option was set (keep-alive and the user time-out).
bool SetKeepAlive(qintptr descriptor);
