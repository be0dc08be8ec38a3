// The meta-key row as the operator sees and clicks it.
#include "terminal/ui/MetaKeyRow.h"
#include "InputFixture.h"

#include <gtest/gtest.h>

namespace
{

TEST(MetaKeyRowWidget, LaysOutFourteenButtonsAndSendsOnClick)
{
    InputConsole c;
    QList<MetaKeyEntry> rows;
    for (int r = 1; r <= MetaKeys::Rows; ++r)
        rows << MetaKeyEntry{"K" + QByteArray::number(r), "c" + QByteArray::number(r) + ".", ""};
    // The name is a byte string, so byte C6 has to be decoded to U+0416 for the caption, and the
    // ampersand has to be doubled, because Qt takes a single one in button text as a shortcut mark
    // and would not show it.
    rows[1].name = "R&D \xc6"; // shown as written, in code page 1251
    c.meta.loadRows(rows);
    c.meta.refreshCaptions();

    MetaKeyRow row(c.meta);
    row.layoutFor(766); // a step of 50 pixels
    EXPECT_EQ(row.objectName(), "GroupBox1");
    EXPECT_EQ(row.width(), 753);
    for (int k = 1; k <= 14; ++k) {
        QPushButton *b = row.findChild<QPushButton *>(QString("meta%1").arg(k));
        ASSERT_NE(b, nullptr) << k;
        EXPECT_EQ(b->x(), 50 * k);
        EXPECT_EQ(b->width(), 48);
        EXPECT_EQ(b->property("tag").toInt(), k);
    }
    EXPECT_EQ(row.metaButton(1)->text(), "K1");
    EXPECT_EQ(row.metaButton(2)->text(), QString("R&&D ") + QChar(0x0416));
    QPushButton *sw = row.findChild<QPushButton *>("MetaSW");
    ASSERT_NE(sw, nullptr);
    EXPECT_EQ(sw->text(), "1");

    row.metaButton(14)->click();
    EXPECT_EQ(c.sent, QList<QByteArray>{"c14."});
    EXPECT_EQ(c.events.last(), "focus");

    // The fourteen widgets stay the same and change their row with the page: button k on the
    // second page stands for row 14 + k, so button 1 now shows K15 and sends c15.
    sw->click();
    EXPECT_EQ(sw->text(), "2");
    EXPECT_EQ(row.metaButton(1)->text(), "K15");
    row.metaButton(1)->click();
    EXPECT_EQ(c.sent.last(), "c15.");
    // Two more clicks pass through page 3 and wrap round to page 1.
    sw->click();
    sw->click();
    EXPECT_EQ(sw->text(), "1");
    EXPECT_EQ(row.metaButton(14)->text(), "K14");
}

} // namespace
