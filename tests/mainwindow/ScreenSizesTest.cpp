// The pages at the smallest screens the console is used on, offscreen: at
// 1280x800 every column of the settings page's trunk grid and of the
// send-instruction grid is in sight; at 1024x768 each keeps the width its
// texts need, with a scroll bar to reach it. VEXA_SCREENSHOTS=folder keeps
// a picture of each page and size there.

#include "ConsoleHarness.h"
#include "TestFiles.h"

#include "common/core/Cp1251.h"
#include "operations/core/TrunkTable.h"
#include "settings/core/SettingsFiles.h"
#include "settings/ui/SettingsPage.h"
#include "tables/core/TableCatalogue.h"
#include "tables/ui/PSendTab.h"
#include "tables/ui/PanelT6251.h"
#include "tables/ui/TablesPage.h"
#include "terminal/core/MemorySerialLink.h"
#include "terminal/ui/TForm1.h"

#include "TablesTestSupport.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>
#include <gtest/gtest.h>

namespace
{

// The widest text of column c (header or cell) with the cell's margins.
int NeededWidth(const QTableWidget *g, int c)
{
    // Cells are measured in the grid's font and the heading in the header's own, since the two can
    // differ. A column without a header item starts at 0, and empty cells are passed over.
    const QFontMetrics fm(g->font());
    const QTableWidgetItem *h = g->horizontalHeaderItem(c);
    int need = h ? QFontMetrics(g->horizontalHeader()->font()).horizontalAdvance(h->text()) : 0;
    for (int r = 0; r < g->rowCount(); ++r)
        if (const QTableWidgetItem *it = g->item(r, c))
            need = qMax(need, fm.horizontalAdvance(it->text()));
    return need + 8;
}

// Column c's right edge lies inside the grid's viewport, and the grid inside the window.
bool InSight(const QTableWidget *g, int c, const QWidget *window)
{
    // The viewport position moves with the scroll bar and turns negative for a column scrolled off
    // to the left, hence the test against 0 below.
    const int right = g->columnViewportPosition(c) + g->columnWidth(c);
    const QPoint gridRight = g->viewport()->mapTo(window, QPoint(g->viewport()->width(), 0));
    return g->columnViewportPosition(c) >= 0 && right <= g->viewport()->width() &&
           gridRight.x() <= window->width();
}

// Joins the size parameter to the console harness, so each size runs with a fresh fixture.
struct ScreenSizes : ::testing::TestWithParam<QSize>, ConsoleHarness {
};

} // namespace

// Stands outside the unnamed namespace because gtest finds it by argument-dependent lookup, which
// searches the namespace of QSize and would not look inside an unnamed one.
void PrintTo(const QSize &s, std::ostream *os)
{
    *os << s.width() << "x" << s.height();
}

namespace
{

// Gives the test its suffix, such as 1024x768. gtest accepts only letters, digits and underscores
// there, so no other separator will do.
std::string SizeName(const ::testing::TestParamInfo<QSize> &info)
{
    return std::to_string(info.param.width()) + "x" + std::to_string(info.param.height());
}

// Column widths are checked at both sizes. With allInSight false, a column out of sight is
// accepted as long as a visible scroll bar has some range. The EXPECT macros let the loop go on,
// so one run reports every narrow column.
void Check(const QTableWidget *g, const QWidget *window, bool allInSight, const char *what)
{
    bool everyColumn = true;
    for (int c = 0; c < g->columnCount(); ++c) {
        EXPECT_GE(g->columnWidth(c), NeededWidth(g, c)) << what << " column " << c;
        everyColumn = everyColumn && InSight(g, c, window);
    }
    if (allInSight)
        EXPECT_TRUE(everyColumn) << what << ": not every column is in sight";
    else if (!everyColumn)
        EXPECT_TRUE(g->horizontalScrollBar()->isVisible() &&
                    g->horizontalScrollBar()->maximum() > 0)
            << what << ": columns out of sight and no scroll bar to reach them";
}

// Does nothing when the variable is unset or empty. The folder has to exist beforehand, as saving
// a pixmap creates none.
void Shot(QWidget *w, const QString &name)
{
    const QString folder = qEnvironmentVariable("VEXA_SCREENSHOTS");
    if (!folder.isEmpty())
        w->grab().save(folder + "/" + name + ".png");
}

} // namespace

TEST_P(ScreenSizes, EveryColumnInSightOrWithinAScrollBar)
{
    const QSize screen = GetParam();
    // The port list and the files below must be in place before the form is built, which takes its
    // start-up state from them. The second number of Setings.ini is the port index, so 0 picks
    // this first named port.
    qputenv("VEXAPBX_PORTS", "/dev/vexa-test-port");
    WriteFile(work.filePath("Setings.ini"), SetingsIniBytes({7, 0, 1, 0, 1, 20}));
    WriteFile(work.filePath("cos.dat"), "1234\t3534\r\n");
    WriteFile(work.filePath("Class.dat"), TablesFixture::ClassDat());
    // Texts as long as the fields hold.
    TrunkTable table;
    // CP1251 keeps a Cyrillic letter in one byte, so the four texts take 20, 30, 10 and 4 bytes.
    // In UTF-8 the first alone would take 39.
    for (int r = 1; r <= 150; ++r)
        table.setRow(r, {EncodeCp1251(QString::fromUtf8("Направление Северное")),
                         EncodeCp1251(QString::fromUtf8("Станция Восток, стойка 3 ряд 4")),
                         "E1-15/31ch", "9999"});
    ASSERT_EQ(SaveTrunkDat(work.filePath(TrunkDatName), table.rows()), "");
    WriteFile(work.filePath("Tables/T6271.txt"),
              TablesTest::Joined(TablesTest::DumpLines(TableCatalogue::T6271)));
    WriteFile(work.filePath("Tables/T5691.txt"),
              TablesTest::Joined(TablesTest::DumpLines(TableCatalogue::T5691)));
    WriteFile(work.filePath("Tables/T6251.txt"),
              TablesTest::Joined(TablesTest::DumpLines(TableCatalogue::T6251)));
    // Declared before the form, which is given its address, so that it is destroyed after the
    // form.
    MemorySerialLink link;
    TForm1 form(options(&link));
    // The window fills the screen less the task bar and its frame, as at start-up.
    form.setFixedSize(screen.width(), screen.height() - 30 - 31);
    form.show();
    // Lets pending layout and resize events run; geometry read earlier could be stale.
    QCoreApplication::processEvents();

    TablesPage *tables = form.TablesPageWidget;
    form.PageCon->setCurrentIndex(2);
    for (int t : {int(TableCatalogue::T5691), int(TableCatalogue::T6271)}) {
        // The catalogue number serves as the list row, and the click acts on the row selected just
        // before it.
        tables->LBtables->setCurrentRow(t);
        tables->ButtonRfromFClick();
    }
    // The longest instruction text.
    tables->pSendTab->SGSendIstr->item(0, 2)->setText(
        "Position of the First Digit to Be Sent Out = 15");
    QCoreApplication::processEvents();
    // True at 1280x800, where all columns must be in sight, and false at 1024x768, where a scroll
    // bar is enough.
    const bool wide = screen.width() >= 1280;
    Check(tables->pSendTab->SGSendIstr, &form, wide, "send instructions");
    Check(tables->pSendTab->SGt5691, &form, wide, "trunk groups");
    Shot(&form, QStringLiteral("tables-%1x%2").arg(screen.width()).arg(screen.height()));

    // The dialled-code walk of the longest code: its text is read whole.
    tables->LBtables->setCurrentRow(int(TableCatalogue::T6251));
    tables->ButtonRfromFClick();
    tables->panelT6251->EditDialled->setText(QString(64, '9'));
    QCoreApplication::processEvents();
    QLabel *walk = tables->panelT6251->LabelDialled;
    // An empty text would pass the size checks below without proving anything.
    ASSERT_FALSE(walk->text().isEmpty());
    EXPECT_TRUE(walk->isVisible());
    // A wrapped label must be tall enough for its text at the present width. An unwrapped one
    // needs a single line's height here, and its width is checked separately below.
    const int need = walk->wordWrap() ? walk->heightForWidth(walk->contentsRect().width())
                                      : walk->fontMetrics().height();
    EXPECT_LE(need, walk->contentsRect().height()) << walk->text().toStdString();
    if (!walk->wordWrap())
        EXPECT_GE(walk->contentsRect().width(), walk->fontMetrics().horizontalAdvance(walk->text()))
            << "cut: " << walk->text().toStdString();

    // Entering the settings page asks for the password at once, so the answer is queued before the
    // switch. It is empty because this folder sets no settings password.
    dialogs.inputAnswers << "";
    form.PageCon->setCurrentIndex(3);
    QCoreApplication::processEvents();
    // Stops here if the page stayed locked, since its grids are then hidden and their geometry
    // means nothing.
    ASSERT_TRUE(form.SettingsPageWidget->unlocked());
    Check(form.SettingsPageWidget->StringGrid2, &form, wide, "trunks");
    Check(form.SettingsPageWidget->StringGrid3, &form, wide, "trunk groups");
    Shot(&form, QStringLiteral("settings-%1x%2").arg(screen.width()).arg(screen.height()));
    form.EndOfSession();
}

TEST_P(ScreenSizes, StatusPanelsAndTheNoteStandSideBySideAndWhole)
{
    const QSize screen = GetParam();
    qputenv("VEXAPBX_PORTS", "/dev/vexa-test-port");
    WriteFile(work.filePath("Setings.ini"), SetingsIniBytes({7, 0, 1, 0, 1, 20}));
    MemorySerialLink link;
    TForm1 form(options(&link));
    form.setFixedSize(screen.width(), screen.height() - 30 - 31);
    form.show();
    // The link goes down only after the form is up, so the send below fails and leaves its note.
    link.close();
    form.SendToPort("x"); // no port: the note says so
    QCoreApplication::processEvents();
    // Only direct children are taken, which leaves out labels nested in other widgets. They do not
    // come in screen order, so the sort by x makes neighbours in the list neighbours on the bar.
    QList<QLabel *> labels = form.StatusBar1->findChildren<QLabel *>(Qt::FindDirectChildrenOnly);
    std::sort(labels.begin(), labels.end(), [](QLabel *a, QLabel *b) { return a->x() < b->x(); });
    // Guards against a loop that passes because it found too few labels.
    ASSERT_GE(labels.size(), 11);
    for (qsizetype i = 0; i < labels.size(); ++i) {
        QLabel *l = labels[i];
        if (!l->isVisible() || l->text().isEmpty())
            continue;
        // QRect::right() is x + width - 1: a label at 0 that is 50 wide ends at 49, and a
        // neighbour at 50 passes.
        if (i + 1 < labels.size())
            EXPECT_LE(l->geometry().right(), labels[i + 1]->x())
                << l->text().toStdString() << " runs into " << labels[i + 1]->text().toStdString();
        // The contents rectangle leaves out frame and margins, so this compares the text with the
        // room it really has.
        EXPECT_GE(l->contentsRect().width(), l->fontMetrics().horizontalAdvance(l->text()))
            << "cut: " << l->text().toStdString();
        EXPECT_LE(l->geometry().right(), form.StatusBar1->width()) << l->text().toStdString();
    }
    // The note, whole and in the window.
    auto *note = form.findChild<QLabel *>("StatusNote");
    ASSERT_TRUE(note);
    EXPECT_EQ(note->text(), "Not sent: the line is down");
    EXPECT_GE(note->contentsRect().width(), note->fontMetrics().horizontalAdvance(note->text()));
    // The note's right edge is mapped to form coordinates, because its own position is relative to
    // its parent.
    EXPECT_LE(note->mapTo(&form, QPoint(note->width(), 0)).x(), form.width());
    EXPECT_TRUE(note->isVisible());
    form.EndOfSession();
}

// Each of the two tests runs once per size, four runs in all.
INSTANTIATE_TEST_SUITE_P(Screens, ScreenSizes,
                         ::testing::Values(QSize(1024, 768), QSize(1280, 800)), SizeName);
