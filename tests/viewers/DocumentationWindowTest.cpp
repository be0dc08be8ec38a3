#include "ScriptedDialogs.h"
#include "viewers/ui/FindDialog.h"
#include "viewers/ui/TForm3.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

// Lets the views lay out as the event loop would.
void settle()
{
    QElapsedTimer t;
    t.start();
    // processEvents returns as soon as nothing is pending, so one call could miss work that a
    // short timer posts a little later; the loop keeps polling for 20 ms.
    while (t.elapsed() < 20)
        QApplication::processEvents();
}

// The order of the members matters: the form is declared last and so destroyed first, while the
// dialogs it points to and its folder still exist.
struct DocWindow {
    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    TForm3 form{nullptr};
    DocWindow()
    {
        form.setProgramFolder(dir.path());
        form.setDialogs(&dialogs);
        form.resize(900, 600);
        form.show();
    }
    // Writes one document into a set's folder, making the folder if needed, and returns its full
    // path. The file is closed when f goes out of scope, so the bytes are on disk before the
    // window looks for them.
    QString put(const QString &set, const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.path() + "/Doc/" + set + "/" + name;
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
    static QByteArray longDoc(const char *title, int lines)
    {
        QByteArray b = QByteArray("*** ") + title + " ***\r\n";
        for (int i = 1; i <= lines; ++i)
            b += QByteArray(title) + " line " + QByteArray::number(i) + "\r\n";
        return b;
    }
    // Calls the double-click handler directly instead of sending mouse events, so it also works
    // while the contents panel is hidden, as it is after each successful open.
    void openRow(int row)
    {
        form.ListBox1->setCurrentRow(row);
        form.ListBox1DblClick();
    }
    // A QPlainTextEdit scrolls vertically by lines, not pixels, so this value compares directly
    // with the number given to scrollTo.
    int top() const { return form.Memo1->verticalScrollBar()->value(); }
};

} // namespace

TEST(DocumentationWindow, HistoryKeepsPlaces)
{
    DocWindow w;
    w.put("ODDB", "a.mod", DocWindow::longDoc("A", 400));
    w.put("ODDB", "b.mod", DocWindow::longDoc("B", 400));
    w.put("ODDB", "c.mod", DocWindow::longDoc("C", 400));
    w.form.BconClick();
    EXPECT_TRUE(w.form.Pcont->isVisible());
    EXPECT_EQ(w.form.Label1->text(), QStringLiteral("Contents for ODDB"));
    ASSERT_EQ(w.form.ListBox1->count(), 3);
    EXPECT_EQ(w.form.ListBox1->item(0)->text(), QStringLiteral("a.mod -> A "));

    w.openRow(0);
    EXPECT_EQ(w.form.windowTitle(), QStringLiteral("Open Document a.mod -> A "));
    EXPECT_FALSE(w.form.Pcont->isVisible());
    w.form.scrollTo(100);
    w.openRow(1);
    w.form.scrollTo(250);
    w.openRow(2);
    // A newly opened document starts at its top and does not inherit the 250 of the one before.
    EXPECT_EQ(w.top(), 0);

    w.form.BbackClick();
    w.form.BbackClick();
    settle();
    // Reached through the history, a document is titled with its full path, not with the row of
    // the contents list.
    EXPECT_EQ(w.form.windowTitle(), "Open Document " + w.dir.path() + "/Doc/ODDB/a.mod");
    EXPECT_EQ(w.top(), 100);
    EXPECT_TRUE(w.form.Memo1->toPlainText().startsWith("*** A ***"));
    w.form.BnextClick();
    settle();
    EXPECT_EQ(w.top(), 250);
    EXPECT_TRUE(w.form.Memo1->toPlainText().startsWith("*** B ***"));

    // With word wrap the place is kept too, once the view has laid out.
    w.form.ChB1->setChecked(true);
    // setChecked does not emit clicked, so the handler is called by hand, here and for the set
    // buttons in the other tests.
    w.form.ChB1Click();
    settle();
    EXPECT_EQ(w.top(), 250);
    w.form.BnextClick();
    w.form.BbackClick();
    settle();
    EXPECT_EQ(w.top(), 250);

    // Closing: the last entry shows the one before, the only one empties.
    w.form.BnextClick();
    // The history stands at c, the last of three entries, so the three closes remove c, b and a in
    // turn and only the third leaves the window empty.
    w.form.BdocCloseClick();
    EXPECT_TRUE(w.form.Memo1->toPlainText().startsWith("*** B ***"));
    w.form.BdocCloseClick();
    w.form.BdocCloseClick();
    EXPECT_EQ(w.form.windowTitle(), QStringLiteral("Documentation"));
    EXPECT_TRUE(w.form.Memo1->toPlainText().isEmpty());
    EXPECT_TRUE(w.form.history().isEmpty());
}

TEST(DocumentationWindow, ContentsPerSetAndSearch)
{
    DocWindow w;
    w.put("ODDB", "alarms.mod", "* Alarm codes *\r\n");
    w.put("ODDB", "fans.mod", "* Fans *\r\n");
    w.put("ODDB", "more.mod", "* ALARM history *\r\n");
    // One byte per letter in an eight-bit Cyrillic encoding; the list must show the title as
    // Unicode text.
    w.put("EDB", "x.mod", QByteArray("* \xc8\xcd\xc4\xc5\xca\xd1 *\r\n")); // ИНДЕКС
    w.form.BconClick();
    ASSERT_EQ(w.form.ListBox1->count(), 3);
    // The same set again does not read the folder again.
    w.put("ODDB", "new.mod", "* New *\r\n");
    w.form.BconClick();
    EXPECT_EQ(w.form.ListBox1->count(), 3);
    // Another set rebuilds the list and opens the panel.
    w.form.BcloseClick();
    w.form.RG1Buttons->button(3)->setChecked(true);
    w.form.RG1Click();
    EXPECT_TRUE(w.form.Pcont->isVisible());
    EXPECT_EQ(w.form.Label1->text(), QStringLiteral("Contents for EDB"));
    ASSERT_EQ(w.form.ListBox1->count(), 1);
    EXPECT_EQ(w.form.ListBox1->item(0)->text(), QStringLiteral("x.mod -> ИНДЕКС "));

    w.form.RG1Buttons->button(0)->setChecked(true);
    w.form.RG1Click();
    // Coming back to the first set reads its folder again, so new.mod now makes the fourth row.
    ASSERT_EQ(w.form.ListBox1->count(), 4);
    w.form.BfindClick();
    EXPECT_TRUE(w.form.Pfind->isVisible());
    w.form.Efind->setText("alarm");
    w.form.BfNextClick();
    EXPECT_EQ(w.form.ListBox1->currentRow(), 0);
    w.form.BfNextClick();
    // Row 0 holds the word in both its name and its title but counts as one hit, so the next step
    // goes to row 2, where "ALARM" matches regardless of case.
    EXPECT_EQ(w.form.ListBox1->currentRow(), 2);
    w.form.BfNextClick();
    EXPECT_EQ(
        w.dialogs.shown.last(),
        QStringLiteral("information: There are no further occurences of \"alarm\" in Contents."));
    // The miss has put the search back to the start, so the same text is found in row 0 again.
    w.form.BfNextClick();
    EXPECT_EQ(w.form.ListBox1->currentRow(), 0);
    w.form.Efind->setText("pump");
    // From position 0 a miss is reported as "Could not find"; the earlier one, after two hits,
    // spoke of no further ones.
    w.form.ContentsSearchPos = 0;
    w.form.BfNextClick();
    EXPECT_EQ(w.dialogs.shown.last(),
              QStringLiteral("information: Could not find \"pump\" in Contents."));
    // An empty text is not found either: the list stays as it was.
    w.form.Efind->setText("alarm");
    w.form.BfNextClick();
    w.form.BfindClick();
    ASSERT_EQ(w.form.Efind->text(), QString());
    w.form.BfNextClick();
    EXPECT_EQ(w.dialogs.shown.last(),
              QStringLiteral("information: Could not find \"\" in Contents."));
    EXPECT_EQ(w.form.ListBox1->currentRow(), 0);
}

TEST(DocumentationWindow, ArrowInANameAndARemovedDocument)
{
    DocWindow w;
    // The name holds the same arrow that separates name and title in a row; cutting the row at its
    // first arrow would look for a file called "a".
    w.put("ODDB", "a -> b.mod", "* Odd name *\r\nbody of the odd one\r\n");
    const QString gone = w.put("ODDB", "gone.mod", "* Gone *\r\n");
    w.form.BconClick();
    ASSERT_EQ(w.form.ListBox1->count(), 2);
    w.openRow(0);
    EXPECT_TRUE(w.form.Memo1->toPlainText().contains("body of the odd one"));
    EXPECT_TRUE(w.dialogs.shown.isEmpty());

    QFile::remove(gone);
    // Reopens the panel without reading the folder again, so the deleted file still has its row.
    w.form.BconClick();
    w.openRow(1);
    ASSERT_EQ(w.dialogs.shown.size(), 1);
    EXPECT_TRUE(w.dialogs.shown[0].startsWith("error: Cannot open file " + gone));
    EXPECT_TRUE(w.form.Memo1->toPlainText().isEmpty());
    // The failed open takes a place in the history too, which is why one step back reaches the
    // first document.
    EXPECT_EQ(w.form.history().count(), 2);
    // Back still shows the first one.
    w.form.BbackClick();
    EXPECT_TRUE(w.form.Memo1->toPlainText().contains("body of the odd one"));
}

TEST(DocumentationWindow, FindInDocument)
{
    DocWindow w;
    w.put("Docu", "m.mod", "* Messages *\r\nALM 01 power\r\nалм 01 захранване\r\nalm 02 fan\r\n");
    w.form.RG1Buttons->button(2)->setChecked(true);
    w.form.RG1Click();
    w.openRow(0);
    w.form.Bfind1Click();
    w.form.FD1->setFindText("Alm 0");
    w.form.FD1Find();
    EXPECT_EQ(w.form.Memo1->textCursor().selectedText(), QStringLiteral("ALM 0"));
    w.form.FD1Find();
    EXPECT_EQ(w.form.Memo1->textCursor().selectedText(), QStringLiteral("alm 0"));
    // Block 2 is skipped because its first word is in Cyrillic letters, so the second hit is in
    // block 3.
    EXPECT_EQ(w.form.Memo1->textCursor().blockNumber(), 3);
    w.form.FD1Find();
    EXPECT_EQ(w.dialogs.shown.last(),
              QStringLiteral("error: There are no further occurences of \"Alm 0\" in Document."));
}

TEST(DocumentationWindow, SampleTreeOpens)
{
    DocWindow w;
    w.form.setProgramFolder(QStringLiteral(VEXA_DATA_DIR));
    for (int set = 0; set < 4; ++set) {
        w.form.RG1Buttons->button(set)->setChecked(true);
        w.form.RG1Click();
        EXPECT_GE(w.form.ListBox1->count(), 3);
        w.openRow(0);
        EXPECT_FALSE(w.form.Memo1->toPlainText().isEmpty());
    }
    EXPECT_TRUE(w.dialogs.shown.isEmpty()) << w.dialogs.shown.join("\n").toStdString();
}

TEST(DocumentationWindow, PrintPanelSavesAllTextAsPdf)
{
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) missing";
    DocWindow w;
    w.put("EDB", "s.mod", "* SEND TABLES *\r\nfirst body line\r\nsecond body line\r\n");
    w.form.RG1Buttons->button(3)->setChecked(true);
    w.form.RG1Click();
    w.openRow(0);
    w.form.BprintClick();
    EXPECT_TRUE(w.form.Pprint->isVisible());
    // For a window of 900 by 600 this is the point (382, 240).
    EXPECT_EQ(w.form.Pprint->pos(), QPoint(w.form.width() / 2 - 68, w.form.height() / 2 - 60));
    w.form.RG2All->setChecked(true);
    const QString pdf = w.dir.filePath("doc.pdf");
    // The answer has to be queued before the click, which asks for the file name.
    w.dialogs.fileAnswers << pdf;
    w.form.BpdfPrintClick();
    EXPECT_FALSE(w.form.Pprint->isVisible());
    EXPECT_EQ(w.dialogs.shown.last(), "information: 1 page saved to " + pdf);
    QProcess p;
    // The "-" sends the text to standard output, and -layout keeps the caption and the maker on
    // one line, as the pattern below needs.
    p.start("pdftotext", {"-layout", pdf, "-"});
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    // The caption less its first five characters, then the maker.
    EXPECT_TRUE(text.contains(QRegularExpression("Document s.mod -> SEND TABLES +Dorv Inc.")))
        << text.toStdString();
    EXPECT_TRUE(text.contains("second body line"));
    EXPECT_TRUE(text.contains("Page 1"));
}

TEST(DocumentationWindow, EnterOnTheContentsOpensTheChosenDocument)
{
    DocWindow w;
    w.put("ODDB", "a.mod", DocWindow::longDoc("A", 10));
    w.put("ODDB", "b.mod", DocWindow::longDoc("B", 10));
    w.form.BconClick();
    ASSERT_EQ(w.form.ListBox1->count(), 2);
    w.form.ListBox1->setCurrentRow(1);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // sendEvent delivers the key straight to the list before returning, so the test needs neither
    // focus nor an active window.
    QApplication::sendEvent(w.form.ListBox1, &press);
    EXPECT_EQ(w.form.windowTitle(), QStringLiteral("Open Document b.mod -> B "));
    EXPECT_FALSE(w.form.Pcont->isVisible());
    EXPECT_TRUE(w.form.Memo1->toPlainText().contains("B line 10"));
}
