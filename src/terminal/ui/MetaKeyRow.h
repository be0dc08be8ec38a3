#pragma once
// The meta-key row under the terminal (GroupBox1): the page switch MetaSW at
// the left and fourteen buttons meta1 to meta14, laid out once for the page
// control's width. Clicks go to MetaKeys; captions follow its signals.

#include "terminal/core/MetaKeys.h"

#include <QGroupBox>
#include <QPushButton>
#include <array>

class MetaKeyRow : public QGroupBox
{
    Q_OBJECT
public:
    static constexpr int RowHeight = 36;

    MetaKeyRow(MetaKeys &keys, QWidget *parent = nullptr);

    // Lays the row out for the page control's width (done once at start-up;
    // later size changes only move the row).
    void layoutFor(int pageConWidth);

    QPushButton *metaButton(int k) const { return buttons_[size_t(k - 1)]; }
    QPushButton *metaSwitch() const { return MetaSW; }

private:
    void showCaptions();

    MetaKeys &keys_;
    QPushButton *MetaSW;
    std::array<QPushButton *, MetaKeyLayout::Buttons> buttons_{};
};
