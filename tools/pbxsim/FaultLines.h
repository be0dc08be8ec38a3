#pragma once
// The fault reports the simulated exchange prints now and then (--faults)
// or among a flood (--flood-faults): a few kinds, taken in turn, each one
// line without its CR LF. None ends in "E0" or "?".

#include <QByteArray>

// The n-th fault report (n from 0).
QByteArray FaultLine(quint64 n);
