/*
 * Builds the row of key buttons once, turns each click into a call on the shared MetaKeys object,
 * and redraws all captions when that object signals a change. No key state is kept here. The
 * numbered buttons get their positions only in layoutFor, so it must run after construction.
 */
#include "terminal/ui/MetaKeyRow.h"

#include "common/core/Cp1251.h"

namespace
{
// 6 + 25 = 31, which leaves 5 of the row's 36 pixels below the buttons.
constexpr int ButtonTop = 6;
constexpr int ButtonHeight = 25;
} // namespace

MetaKeyRow::MetaKeyRow(MetaKeys &keys, QWidget *parent) : QGroupBox(parent), keys_(keys)
{
    setObjectName(QStringLiteral("GroupBox1"));
    setFixedHeight(RowHeight);

    MetaSW = new QPushButton(this);
    MetaSW->setObjectName(QStringLiteral("MetaSW"));
    // Ends at 8 + FirstLeft - 12, four pixels short of the first numbered button.
    MetaSW->setGeometry(8, ButtonTop, MetaKeyLayout::FirstLeft - 12, ButtonHeight);
    MetaSW->setFocusPolicy(Qt::NoFocus);
    connect(MetaSW, &QPushButton::clicked, this, [this] { keys_.MetaSWClick(); });

    for (int k = 1; k <= MetaKeyLayout::Buttons; ++k) {
        auto *b = new QPushButton(this);
        b->setObjectName(QStringLiteral("meta%1").arg(k));
        b->setProperty("tag", k);
        // The terminal keeps the keyboard; a click hands it back anyway.
        b->setFocusPolicy(Qt::NoFocus);
        // k is captured by value, so each button keeps its own number after the loop ends.
        connect(b, &QPushButton::clicked, this, [this, k] { keys_.MetaClick(k); });
        buttons_[size_t(k - 1)] = b;
    }

    connect(&keys_, &MetaKeys::captionsChanged, this, &MetaKeyRow::showCaptions);
    // The signal reports only later changes, so the first captions are fetched here.
    showCaptions();
}

void MetaKeyRow::layoutFor(int pageConWidth)
{
    const MetaKeyLayout l = MetaKeyLayoutForWidth(pageConWidth);
    setFixedWidth(l.groupWidth);
    for (int k = 1; k <= MetaKeyLayout::Buttons; ++k)
        buttons_[size_t(k - 1)]->setGeometry(l.left[size_t(k - 1)], ButtonTop, l.buttonWidth,
                                             ButtonHeight);
    showCaptions();
}

void MetaKeyRow::showCaptions()
{
    MetaSW->setText(keys_.switchCaption());
    for (int k = 1; k <= MetaKeyLayout::Buttons; ++k) {
        // A name is shown as written: "&" is no shortcut marker here.
        QString caption = DecodeCp1251(keys_.buttonCaption(k));
        buttons_[size_t(k - 1)]->setText(caption.replace(QLatin1Char('&'), QStringLiteral("&&")));
    }
}
