/*
 * Checks the archive viewer's text widget: how it splits bytes into lines, selects, scrolls and
 * passes its selection on for copying and printing. Several tests put bytes straight into a small
 * view and send it synthetic events. The splitting test uses a plain text edit as its reference,
 * and the last test drives the whole window, from a picked date to the clipboard and a recorded
 * print job. A search result is an offset into the joined text, which the view turns back into a
 * place on a line.
 */
#include "viewers/ui/ArchiveTextView.h"
#include "RecordingCanvas.h"
#include "ScriptedDialogs.h"
#include "viewers/core/PrintCommand.h"
#include "viewers/ui/TForm2.h"
#include "viewers/ui/TextViewTools.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

struct ViewRig {
    ArchiveTextView view;
    explicit ViewRig(const QByteArray &bytes)
    {
        view.resize(400, 12 * view.lineHeight() + 30);
        view.show();
        view.setBytes(bytes);
    }
    void mouse(QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
    {
        QMouseEvent e(type, QPointF(at), view.viewport()->mapToGlobal(QPointF(at)), Qt::LeftButton,
                      buttons, Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &e);
    }
    QPoint cell(int row, int col) const
    {
        return QPoint(view.columnX(col) + 1, row * view.lineHeight() + 2);
    }
    // Keys go to the view itself, unlike mouse events, which a Qt scroll area takes through its
    // viewport.
    void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QKeyEvent e(QEvent::KeyPress, k, mods);
        QApplication::sendEvent(&view, &e);
    }
};

// Keeps the body lines of each job once the job is over.
struct RecordingPrinters : PrinterFactory {
    // The canvas belongs to whoever prints and is gone after the job, so its destructor copies the
    // lines out. The list it points to must outlive it.
    struct Canvas : RecordingCanvas {
        QStringList *out;
        explicit Canvas(QStringList *o) : out(o) {}
        ~Canvas() override
        {
            for (const Text &t : bodyTexts())
                *out << t.text;
        }
    };
    QStringList printed;
    std::unique_ptr<PrintCanvas> defaultPrinter() override
    {
        // Each new job empties the list, so it holds the latest job and not a sum of several.
        printed.clear();
        return std::make_unique<Canvas>(&printed);
    }
    // A PDF job is recorded like a printed one; the file name is ignored and no file is written.
    std::unique_ptr<PrintCanvas> pdfFile(const QString &) override { return defaultPrinter(); }
};

} // namespace

// The lines are those the text view always showed for the same bytes.
TEST(ArchiveTextView, LinesAsTheTextViewSplitThem)
{
    // These are the inputs where splitters tend to differ: CR or LF alone, runs of CR before an
    // LF, empty text, a CR at the very end, and NUL and 0x1A bytes. The explicit length keeps the
    // text from ending at the first NUL.
    const QList<QByteArray> texts = {
        "a\r\nb\r\n",
        "a\nb",
        "",
        "\r\n",
        "a\rb\r\r\nc\n\nd",
        "a\r\r\r\nb\r\r\r\r\nc\n\rd",
        QByteArray("x\0y\x1az\r\n\x1a end", 13),
        "trailing CR\r",
    };
    for (const QByteArray &bytes : texts) {
        SCOPED_TRACE(bytes.toStdString());
        QPlainTextEdit edit;
        TextViewTools::setBytes(&edit, bytes);
        ArchiveTextView view;
        view.setBytes(bytes);
        QStringList ours;
        for (int i = 0; i < view.lineCount(); ++i)
            ours << view.lineText(i);
        EXPECT_EQ(ours, TextViewTools::lines(&edit));
    }
}

TEST(ArchiveTextView, MouseAndKeysSelectAndCopy)
{
    ViewRig r("line one\r\nline two\r\nthird\r\n");
    EXPECT_FALSE(r.view.hasSelection());
    r.mouse(QEvent::MouseButtonPress, r.cell(0, 5), Qt::LeftButton);
    r.mouse(QEvent::MouseMove, r.cell(1, 4), Qt::LeftButton);
    r.mouse(QEvent::MouseButtonRelease, r.cell(1, 4), Qt::NoButton);
    EXPECT_EQ(r.view.selectedText(), QStringLiteral("one\r\nline"));
    // Both line numbers count from 0 and the second is included, so this is the first line to the
    // second.
    EXPECT_EQ(r.view.selectedLines(), std::make_pair(0, 1));
    // Shift and the keys move the loose end.
    r.key(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(r.view.selectedText(), QStringLiteral("one\r\nline two\r\nthir"));
    r.key(Qt::Key_End, Qt::ShiftModifier);
    EXPECT_EQ(r.view.selectedText(), QStringLiteral("one\r\nline two\r\nthird"));
    // At the end of a line, Right steps to the start of the next, so the selection grows by the
    // whole CR LF and not by half of it.
    r.key(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(r.view.selectedText(), QStringLiteral("one\r\nline two\r\nthird\r\n"));

    // Ctrl+A, then Ctrl+C through the window's Copy.
    int copies = 0;
    QObject::connect(&r.view, &ArchiveTextView::copyRequested, [&] { ++copies; });
    r.key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(r.view.selectedText(), QStringLiteral("line one\r\nline two\r\nthird\r\n"));
    r.key(Qt::Key_C, Qt::ControlModifier);
    // Ctrl+C makes the view emit a request, and the window does the copying.
    EXPECT_EQ(copies, 1);
    r.view.clearSelection();
    EXPECT_EQ(r.view.selectedText(), QString());
}

TEST(ArchiveTextView, ScrollsAMatchIntoSightBothWays)
{
    QByteArray bytes;
    for (int i = 0; i < 500; ++i)
        bytes +=
            (i == 321 ? QByteArray(300, '.') + "ALM 12" : "line " + QByteArray::number(i)) + "\r\n";
    ViewRig r(bytes);
    EXPECT_EQ(r.view.lineCount(), 501);
    EXPECT_GT(r.view.verticalScrollBar()->maximum(), 400);
    // At most 400 / charWidth columns fit in the 400 pixel wide view, so at least the rest of the
    // 300 dots must be scrollable.
    EXPECT_GE(r.view.horizontalScrollBar()->maximum(), 300 - 400 / r.view.charWidth());
    int pos = 0;
    const FindResult f = r.view.text().find("ALM 12", false, pos, SearchEnding::Archive);
    ASSERT_TRUE(f.found);
    r.view.selectJoinedRange(f.selStart, f.selLength);
    EXPECT_EQ(r.view.selectedText(), QStringLiteral("ALM 12"));
    const int first = r.view.firstVisibleLine();
    EXPECT_LE(first, 321);
    EXPECT_GT(first + r.view.visibleLines(), 321);
    const QScrollBar *h = r.view.horizontalScrollBar();
    EXPECT_LE(h->value(), 300);
    EXPECT_GT(h->value() + h->pageStep(), 300);
    // The match is painted reversed where the view now shows it.
    const QImage img = r.view.viewport()->grab().toImage();
    const auto darkShare = [&](int line) {
        const int y0 = (line - first) * r.view.lineHeight();
        const int x0 = r.view.columnX(300 - h->value());
        int dark = 0, all = 0;
        for (int y = y0; y < y0 + r.view.lineHeight(); ++y)
            for (int x = x0; x < x0 + 6 * r.view.charWidth(); ++x, ++all)
                dark += img.pixelColor(x, y).lightness() < 128;
        return double(dark) / all;
    };
    EXPECT_GT(darkShare(321), 0.6);
    EXPECT_LT(darkShare(322), 0.4);

    r.view.selectLine(3);
    EXPECT_EQ(r.view.selectedText(), QStringLiteral("line 3"));
    // Selecting a short line must also bring the view back to the left, or its text would be out
    // of sight.
    EXPECT_EQ(h->value(), 0);
}

TEST(ArchiveTextView, ALineThatFitsTheViewIsNotScrolled)
{
    // Every whole column of the viewport shows text; the scroll range only
    // covers what lies beyond them (and the caret's place after the line).
    ViewRig r("x");
    QApplication::processEvents();
    // What the view needs beyond its viewport, added on each resize so that the viewport gets
    // exactly the width wanted.
    const int frame = r.view.width() - r.view.viewport()->width();
    const int columns = 40;
    const int fits = r.view.columnX(columns) + r.view.columnX(0); // both margins
    // The scroll maximum is the line's length plus one caret place, less the whole columns that
    // fit. For 50 characters in 40 columns that is 50 + 1 - 40 = 11. One pixel less leaves 39
    // whole columns, so 39 characters already need a step of 1.
    const struct {
        int viewportWidth;
        int lineLength;
        int scrollMax;
    } cases[] = {{fits, columns - 1, 0},
                 {fits, columns, 1},
                 {fits, columns + 10, 11},
                 {fits - 1, columns - 1, 1},
                 {fits + r.view.charWidth(), columns, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.viewportWidth << " px, " << c.lineLength);
        r.view.resize(c.viewportWidth + frame, r.view.height());
        QApplication::processEvents();
        ASSERT_EQ(r.view.viewport()->width(), c.viewportWidth);
        r.view.setBytes(QByteArray(c.lineLength, 'x'));
        EXPECT_EQ(r.view.horizontalScrollBar()->maximum(), c.scrollMax);
    }
}

TEST(ArchiveTextView, WindowCopiesAndPrintsTheSelection)
{
    QTemporaryDir dir;
    QDir().mkpath(dir.path() + "/archive/2007/03");
    QFile f(dir.path() + "/archive/2007/03/05-03-07.CAP");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The length of 19 is given because the text has a NUL inside, which would otherwise end it
    // after "two".
    f.write(QByteArray("one\r\ntwo\0x\r\nthree\r\n", 19));
    f.close();
    ScriptedDialogs dialogs;
    RecordingPrinters printers;
    // The window is declared after the dialogs and printers it is given by address, so it is
    // destroyed before them.
    TForm2 form(nullptr);
    form.setProgramFolder(dir.path());
    form.setDialogs(&dialogs);
    form.setPrinters(&printers);
    form.resize(900, 600);
    form.show();
    form.setPickedDate({5, 3, 2007});
    form.ButtonOpenClick();
    // Three lines and the empty one after the last CR LF.
    ASSERT_EQ(form.MemoArch->lineCount(), 4);
    form.SelectAll1Click();
    form.Copy1Click();
    // The NUL comes out as the visible sign U+2400, both here and in print.
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("one\r\ntwo\u2400x\r\nthree\r\n"));
    form.CopytoPrinter1Click();
    // The empty fourth line is not printed, so the job has three lines and fits one page.
    EXPECT_EQ(printers.printed, (QStringList{"one", QStringLiteral("two\u2400x"), "three"}));
    EXPECT_EQ(dialogs.shown.last(), QStringLiteral("information: 1 pages printed"));
}
