// The painted views (terminal, telnet, archive) on the font they really use:
// where the operator sees a character is where the mouse, the selection and
// a find's box take it to be, also a hundred columns from the left edge.
//
// Where each glyph lies is read from the painted picture, never from the
// view's own arithmetic: two lines that differ in one column differ in the
// pixels of that column's glyph.
#include "ScriptedDialogs.h"
#include "telnet/core/SessionView.h"
#include "telnet/ui/SessionTextView.h"
#include "terminal/core/TerminalScreen.h"
#include "terminal/ui/TerminalFind.h"
#include "terminal/ui/TerminalView.h"
#include "viewers/core/TextSearch.h"
#include "viewers/ui/ArchiveTextView.h"
#include "viewers/ui/FindDialog.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QScrollBar>
#include <gtest/gtest.h>
#include <memory>

namespace
{

// Characters that can be told apart, Cyrillic (code page 1251) among them,
// so a selection one column off shows.
QByteArray MixedText(int length, int seed)
{
    static const QByteArray alphabet = "abcdefghijklmnopqrstuvwxyz0123456789"
                                       "\xc0\xc1\xc2\xc3\xc4\xc5\xc6\xc7\xc8\xc9\xca\xcb\xcc"
                                       "\xcd\xce\xcf\xd0\xd1\xd2\xd3\xe0\xe1\xe2\xe3\xe4\xe5"
                                       "ABCDEFGHIJKLMNOPQRSTUVWXYZ.-:;()";
    QByteArray out;
    for (int i = 0; i < length; ++i)
        out += alphabet[(i * 7 + seed) % alphabet.size()];
    return out;
}

// One of the three views, showing lines through its own model.
struct Painted {
    std::unique_ptr<QObject> model;
    std::unique_ptr<LinePaintView> view;
    // The view row of a line.
    int row(int line) const { return line - view->firstVisibleLine(); }
};

Painted Terminal(const QList<QByteArray> &lines)
{
    auto screen = std::make_unique<TerminalScreen>();
    auto view = std::make_unique<TerminalView>();
    for (const QByteArray &l : lines) {
        screen->appendToCurrent(l);
        screen->newLine();
    }
    view->setScreen(screen.get());
    return {std::move(screen), std::move(view)};
}

Painted Telnet(const QList<QByteArray> &lines)
{
    auto session = std::make_unique<SessionView>();
    auto view = std::make_unique<SessionTextView>();
    session->clear(); // a line for the host's text to go into
    session->showReceived(lines.join('\n') + '\n');
    view->setSession(session.get());
    return {std::move(session), std::move(view)};
}

Painted Archive(const QList<QByteArray> &lines)
{
    auto view = std::make_unique<ArchiveTextView>();
    view->setBytes(lines.join("\r\n"));
    return {nullptr, std::move(view)};
}

const struct {
    const char *name;
    Painted (*make)(const QList<QByteArray> &);
} Views[] = {{"terminal", Terminal}, {"telnet", Telnet}, {"archive", Archive}};

void Show(Painted &p)
{
    p.view->resize(1100, 12 * p.view->lineHeight() + 40);
    p.view->show();
    QApplication::processEvents();
    if (p.view->catchUpPending())
        p.view->catchUp();
    QApplication::processEvents();
}

QImage Picture(const Painted &p)
{
    return p.view->viewport()->grab().toImage();
}

// The x of every pixel column where two view rows differ.
QList<int> DifferingColumns(const QImage &img, int rowA, int rowB, int lineHeight)
{
    QList<int> xs;
    for (int x = 0; x < img.width(); ++x)
        for (int dy = 0; dy < lineHeight; ++dy)
            if (img.pixel(x, rowA * lineHeight + dy) != img.pixel(x, rowB * lineHeight + dy)) {
                xs << x;
                break;
            }
    return xs;
}

double Mean(const QList<int> &xs)
{
    double sum = 0;
    for (int x : xs)
        sum += x;
    return xs.isEmpty() ? -1 : sum / xs.size();
}

void Mouse(QWidget *viewport, QEvent::Type type, QPointF at, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, at, viewport->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(viewport, &e);
}

} // namespace

namespace
{

// Drags over columns 95 to 105 of a line whose first 95 columns are prefix
// and checks that exactly those columns are selected.
void ExpectDragSelects95To105(const char *name, Painted (*make)(const QList<QByteArray> &),
                              const QByteArray &prefix)
{
    SCOPED_TRACE(name);
    const QByteArray tail = MixedText(30, 11);
    const QByteArray blank = prefix + QByteArray(11, ' ') + tail;
    const QByteArray marks = prefix + '|' + QByteArray(9, ' ') + '|' + tail;
    const QByteArray text = prefix + MixedText(11, 29) + tail;
    Painted p = make({blank, marks, text});
    Show(p);
    const int lh = p.view->lineHeight();
    // The centres of the glyphs in columns 95 and 105, as painted.
    const QList<int> xs = DifferingColumns(Picture(p), p.row(0), p.row(1), lh);
    ASSERT_FALSE(xs.isEmpty());
    const int middle = (xs.first() + xs.last()) / 2;
    QList<int> left, right;
    for (int x : xs)
        (x < middle ? left : right) << x;
    const double c95 = Mean(left), c105 = Mean(right);
    const double pitch = (c105 - c95) / 10;
    ASSERT_GT(pitch, 4);

    // Press on the left part of column 95, let go on the right part of
    // column 105, on the text's row.
    const double y = p.row(2) * lh + lh / 2.0;
    QWidget *vp = p.view->viewport();
    Mouse(vp, QEvent::MouseButtonPress, {c95 - 0.3 * pitch, y}, Qt::LeftButton);
    Mouse(vp, QEvent::MouseMove, {(c95 + c105) / 2, y}, Qt::LeftButton);
    Mouse(vp, QEvent::MouseButtonRelease, {c105 + 0.3 * pitch, y}, Qt::NoButton);
    EXPECT_EQ(p.view->selectedBytes().toStdString(), text.mid(95, 11).toStdString());
}

} // namespace

TEST(PaintedColumns, ADragOverColumns95To105SelectsExactlyTheCharactersUnderIt)
{
    for (const auto &k : Views)
        ExpectDragSelects95To105(k.name, k.make, MixedText(95, 3));
    // The archive shows a NUL as its sign, which this face lacks: drawn from
    // another face, it still takes one column.
    QByteArray nuls = MixedText(95, 3);
    for (int col = 10; col < 90; col += 8)
        nuls[col] = '\0';
    ExpectDragSelects95To105("archive with NULs", Archive, nuls);
}

namespace
{

// The box of a selection on a view row: the pixel columns whose top pixel
// row took the text's colour.
QList<int> BoxColumns(const QImage &before, const QImage &after, int row, int lineHeight,
                      QRgb textColour)
{
    QList<int> xs;
    for (int x = 0; x < after.width(); ++x)
        if (after.pixel(x, row * lineHeight) == textColour &&
            before.pixel(x, row * lineHeight) != textColour)
            xs << x;
    return xs;
}

// Checks that the box of a find on row covers the glyphs of its match, as the
// picture before shows them against plainRow (the same line without it).
void ExpectBoxCoversMatch(const char *name, const QImage &before, const QImage &after, int row,
                          int plainRow, int lineHeight, QRgb textColour, int charWidth)
{
    const QList<int> ink = DifferingColumns(before, row, plainRow, lineHeight);
    ASSERT_FALSE(ink.isEmpty()) << name;
    const QList<int> box = BoxColumns(before, after, row, lineHeight, textColour);
    ASSERT_FALSE(box.isEmpty()) << name;
    EXPECT_EQ(box.last() - box.first() + 1, 5 * charWidth) << name; // one piece, five columns
    EXPECT_EQ(box.size(), 5 * charWidth) << name;
    EXPECT_LE(box.first(), ink.first()) << name;
    EXPECT_GE(box.last(), ink.last()) << name;
    // Not over the neighbours: less than a column either side of the ink.
    EXPECT_GT(box.first(), ink.first() - charWidth) << name;
    EXPECT_LT(box.last(), ink.last() + charWidth) << name;
}

} // namespace

TEST(PaintedColumns, AFindAtColumn100BoxesTheGlyphsOfItsMatch)
{
    const QByteArray prefix = MixedText(100, 5), tail = MixedText(20, 17);
    const QByteArray found = prefix + "STOPS" + tail, plain = prefix + "     " + tail;
    const QList<QByteArray> lines = {"first line", "second line", found, plain};

    {
        Painted p = Terminal(lines);
        auto *view = static_cast<TerminalView *>(p.view.get());
        ScriptedDialogs dialogs;
        TerminalFind find(view, dialogs, nullptr);
        Show(p);
        const QImage before = Picture(p);
        find.Find1Click();
        find.FindDialog1->setFindText("STOPS");
        find.FindDialog1Find();
        QApplication::processEvents();
        ASSERT_EQ(view->selectedBytes(), "STOPS");
        ExpectBoxCoversMatch("terminal", before, Picture(p), p.row(2), p.row(3), view->lineHeight(),
                             qRgb(255, 255, 255), view->charWidth());
        find.FindDialog1->hide();
    }
    {
        Painted p = Archive(lines);
        auto *view = static_cast<ArchiveTextView *>(p.view.get());
        Show(p);
        const QImage before = Picture(p);
        int searchPos = 0;
        const FindResult r = view->text().find("STOPS", false, searchPos, SearchEnding::Archive);
        ASSERT_TRUE(r.found);
        view->selectJoinedRange(r.selStart, r.selLength); // as the archive window's find does
        QApplication::processEvents();
        ASSERT_EQ(view->selectedBytes(), "STOPS");
        ASSERT_EQ(view->horizontalScrollBar()->value(), 0);
        ExpectBoxCoversMatch("archive", before, Picture(p), p.row(2), p.row(3), view->lineHeight(),
                             qRgb(0, 0, 0), view->charWidth());
    }
}
