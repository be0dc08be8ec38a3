#include "remote/core/OutputBatcher.h"

#include <utility>

OutputBatcher::OutputBatcher(std::function<void(const QByteArray &)> handOn, QObject *parent)
    : QObject(parent), handOn_(std::move(handOn))
{
    interval_.setSingleShot(true);
    interval_.setInterval(IntervalMs);
    connect(&interval_, &QTimer::timeout, this, &OutputBatcher::intervalEnded);
}

void OutputBatcher::add(const QByteArray &chunk)
{
    pending_ += chunk;
    if (pending_.size() >= MaxBytes)
        flush();
}

void OutputBatcher::readEnded()
{
    if (!interval_.isActive())
        flush();
}

void OutputBatcher::flush()
{
    if (pending_.isEmpty())
        return;
    // Handed on as a copy of its own: the receivers may keep it.
    const QByteArray out = std::exchange(pending_, QByteArray());
    interval_.start();
    handOn_(out);
}

void OutputBatcher::intervalEnded()
{
    // Nothing gathered in the interval: the line is quiet again, and the
    // next read goes on at once.
    flush();
}
