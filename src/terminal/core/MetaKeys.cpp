/*
 * Keeps the key grid, the captions shown and the current page apart: editing a row leaves the
 * captions alone until refreshCaptions() copies them, while a click reads the grid directly. Two
 * free functions compute the button row's geometry from a step or a width.
 */
#include "terminal/core/MetaKeys.h"

#include <algorithm>

MetaKeyLayout MetaKeyLayoutForStep(int a)
{
    MetaKeyLayout l;
    l.step = a;
    // For a step of 60 the row is 14 * 60 + 53 = 893 wide and the buttons 58; the last starts at
    // 50 + 13 * 60 = 830 and ends at 888.
    l.groupWidth = MetaKeyLayout::Buttons * a + 53;
    l.buttonWidth = a - 2;
    for (int k = 1; k <= MetaKeyLayout::Buttons; ++k)
        l.left[size_t(k - 1)] = MetaKeyLayout::FirstLeft + (k - 1) * a;
    return l;
}

MetaKeyLayout MetaKeyLayoutForWidth(int pageConWidth)
{
    const int groupWidth = pageConWidth - 8;
    // However narrow the window, no button gets a negative width.
    const int a = std::max(2, (groupWidth - MetaKeyLayout::FirstLeft) / MetaKeyLayout::Buttons);
    return MetaKeyLayoutForStep(a);
}

MetaKeys::MetaKeys(IdleLogin &login, Hooks hooks, QObject *parent)
    : QObject(parent), login_(login), hooks_(std::move(hooks))
{
}

MetaKeyEntry MetaKeys::row(int r) const
{
    if (r < 1 || r > Rows)
        return {};
    return grid_[size_t(r)];
}

void MetaKeys::setRow(int r, const MetaKeyEntry &entry)
{
    // Writing an equal entry emits nothing, so rowChanged() stands for a real change.
    if (r < 1 || r > Rows || grid_[size_t(r)] == entry)
        return;
    grid_[size_t(r)] = entry;
    emit rowChanged(r);
}

void MetaKeys::loadRows(const QList<MetaKeyEntry> &entries)
{
    for (int i = 0; i < entries.size() && i < Rows; ++i)
        setRow(i + 1, entries[i]);
}

QByteArray MetaKeys::buttonCaption(int k) const
{
    if (k < 1 || k > PerPage)
        return {};
    return captions_[size_t(k)];
}

void MetaKeys::refreshCaptions()
{
    for (int k = 1; k <= PerPage; ++k)
        captions_[size_t(k)] = grid_[size_t(rowOf(k))].name;
    emit captionsChanged();
}

void MetaKeys::MetaSWClick()
{
    metaPage_ = metaPage_ > 1 ? 0 : metaPage_ + 1;
    refreshCaptions();
}

void MetaKeys::MetaClick(int k)
{
    const auto focus = [this] {
        if (hooks_.focusTerminal)
            hooks_.focusTerminal();
    };
    // These checks come before clearToSend(), so a click refused here does not call it.
    if (k < 1 || k > PerPage || login_.loginInProgress() ||
        (hooks_.operationRunning && hooks_.operationRunning())) {
        focus();
        return;
    }
    if (login_.clearToSend() == IdleLogin::Clearance::Dropped) {
        focus();
        return;
    }
    const MetaKeyEntry &entry = grid_[size_t(rowOf(k))];
    QByteArray bytes = entry.command;
    if (entry.cr == "^M")
        bytes += '\r';
    // Unlike the other two hooks, send is called without a check and must be set before a key with
    // content is clicked.
    if (!bytes.isEmpty())
        hooks_.send(bytes);
    // Reached for an empty key as well, so such a click still resets the idle minutes.
    login_.setIdleMinutes(0);
    focus();
}
