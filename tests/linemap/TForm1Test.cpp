// The window driven as an operator would, offscreen, with scripted dialogs.
#include "RcFixture.h"
#include "ScriptedDialogs.h"
#include "XlsxReader.h"

#include "linemap/ui/TForm1.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTimer>

#include <gtest/gtest.h>

using linemap::TForm1;

namespace
{

QByteArray ReadAll(const QString &fileName)
{
    QFile f(fileName);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

class LinemapWindow : public testing::Test
{
protected:
    // Declared before form because form is given its address: members are built in this order and
    // destroyed in reverse, so the dialogs outlive the window.
    ScriptedDialogs dialogs;
    TForm1 form{&dialogs};
    QTemporaryDir dir;

    // Clicks Save for a workbook and runs the event loop until it has ended;
    // returns what the window looked like while the export ran.
    struct During {
        // The defaults are the opposite of what a running export shows, so a field left unfilled
        // fails the test.
        bool openEnabled = true, saveEnabled = true, gaugeVisible = false;
        QString label;
    };
    // Queue the file name first: a cancelled dialog starts no export, and the wait would then last
    // until the timer.
    During exportWorkbook(bool *ok = nullptr)
    {
        During during;
        QEventLoop loop;
        bool result = false;
        // Connected before the click, so that the signal cannot be missed. It has to arrive while
        // loop.exec runs, since quitting a loop that has not started has no effect.
        auto c = QObject::connect(&form, &TForm1::exportFinished, [&](bool o) {
            result = o;
            loop.quit();
        });
        form.ButtonSave->click();
        during.openEnabled = form.ButtonOpen->isEnabled();
        during.saveEnabled = form.ButtonSave->isEnabled();
        // isVisible is also false for a child of a window that is not shown; isHidden tells the
        // gauge's own state.
        during.gaugeVisible = !form.Gauge1->isHidden();
        during.label = form.Label1->text();
        // After a timeout result is still false.
        QTimer::singleShot(30000, &loop, &QEventLoop::quit); // guard against a hang only
        loop.exec();
        // The lambda refers to locals of this call, so the connection must end before they do.
        QObject::disconnect(c);
        if (ok)
            *ok = result;
        return during;
    }
};

} // namespace

TEST_F(LinemapWindow, StartsIdleWithTheDefaults)
{
    EXPECT_EQ(form.windowTitle(), "VEXA tool for generate service files");
    EXPECT_EQ(form.LECardType->text(), "ALC/16");
    // exportWorkbook relies on this default: it clicks Save without choosing a type.
    EXPECT_TRUE(form.ExcelFileChoice->isChecked());
    EXPECT_EQ(form.RadioGroup1->title(), "Save Type");
    EXPECT_TRUE(form.Gauge1->isHidden());
    EXPECT_TRUE(form.Label1->font().bold());
    EXPECT_FALSE(form.Memo1->isReadOnly());
    EXPECT_EQ(form.pos(), QPoint(10, 10));
}

TEST_F(LinemapWindow, ExportsTheEditedTextBoxToAWorkbook)
{
    RcFields a, b;
    a.ext = "2000";
    b.ext = "1000";
    b.lid = "01";
    // The replacement below has four characters like the text it replaces, so the fixed columns
    // behind it do not move.
    form.setMemoLines({"heading", MakeRcLine(a), MakeRcLine(b)});
    // An edit in the text box is what gets exported.
    form.Memo1->setPlainText(form.Memo1->toPlainText().replace("2000", " 999"));
    const QString file = dir.filePath("list.xlsx");
    dialogs.fileAnswers << file;

    bool ok = false;
    const During during = exportWorkbook(&ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(during.label, "Pleace Wait !!! Export Data to Excel File.");
    EXPECT_FALSE(during.openEnabled);
    EXPECT_FALSE(during.saveEnabled);
    EXPECT_TRUE(during.gaugeVisible);

    EXPECT_EQ(form.Label1->text(), "Ready !!!");
    EXPECT_TRUE(form.ButtonOpen->isEnabled());
    EXPECT_TRUE(form.ButtonSave->isEnabled());
    EXPECT_TRUE(form.Gauge1->isHidden());
    EXPECT_EQ(form.Gauge1->value(), 0);
    // One entry only: a successful export shows no dialog after the file choice.
    EXPECT_EQ(dialogs.shown, QStringList{"saveFile: Choice File Name"});

    const XlsxSheet s = ReadXlsx(file);
    ASSERT_TRUE(s.ok) << s.error.toStdString();
    // The column header and two extensions; the line "heading" is not exported.
    EXPECT_EQ(s.rowCount, 3);
    // The edited line leads with its blank kept. Without the edit, rows 2 and 3 would be 1000 and
    // 2000.
    EXPECT_EQ(s.cells.value("A2"), " 999");
    EXPECT_EQ(s.cells.value("A3"), "1000");
}

TEST_F(LinemapWindow, AFailedWorkbookSaysSoAndReturnsToIdle)
{
    form.setMemoLines({MakeRcLine({})});
    const QString file = dir.filePath("missing/list.xlsx");
    dialogs.fileAnswers << file;
    // Set to true so that a false can only come from the export.
    bool ok = true;
    exportWorkbook(&ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(form.Label1->text(), "Error by export data!!!");
    EXPECT_TRUE(form.ButtonOpen->isEnabled());
    EXPECT_TRUE(form.ButtonSave->isEnabled());
    EXPECT_TRUE(form.Gauge1->isHidden());
    // An assertion that stops the test, because the next check reads the second entry.
    ASSERT_EQ(dialogs.shown.size(), 2);
    EXPECT_TRUE(dialogs.shown[1].startsWith("error: ") && dialogs.shown[1].contains(file))
        << dialogs.shown[1].toStdString();
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(LinemapWindow, CancelledDialogsChangeNothing)
{
    form.setMemoLines({MakeRcLine({})});
    // A marker that any status message would overwrite.
    form.Label1->setText("before");
    // No answers are queued, so every dialog in this test counts as cancelled.
    for (QRadioButton *choice :
         {form.ExcelFileChoice, form.CosDatFileChoice, form.TextFileChoice}) {
        choice->setChecked(true);
        form.ButtonSave->click();
    }
    form.ButtonOpen->click();
    EXPECT_EQ(form.Label1->text(), "before");
    EXPECT_EQ(form.Memo1->toPlainText(), QString::fromLatin1(MakeRcLine({})));
    // The order shows which dialog belongs to which choice: the workbook and the text copy ask for
    // a file, cos.dat asks for a folder because its name is fixed.
    EXPECT_EQ(dialogs.shown,
              (QStringList{"saveFile: Choice File Name", "chooseFolder: Select Directory",
                           "saveFile: Choice File Name", "openFile: Open VEXA RC file"}));
}

TEST_F(LinemapWindow, CosDatAndTextCopy)
{
    RcFields a, other;
    a.ext = " 345";
    other.type = "DLC/16";
    form.setMemoLines({"heading", MakeRcLine(a), MakeRcLine(other)});

    form.CosDatFileChoice->setChecked(true);
    dialogs.fileAnswers << dir.path();
    form.ButtonSave->click();
    EXPECT_EQ(form.Label1->text(), "Ready !!!");
    EXPECT_EQ(ReadAll(dir.filePath("cos.dat")), "0345\t2345\r\n");

    // A save that fails is reported, not left at the waiting text.
    form.LECardType->setText("DLC/16");
    // The cos.dat just written is given as the folder, so the path cos.dat/cos.dat cannot be
    // opened.
    dialogs.fileAnswers << dir.filePath("cos.dat");
    form.ButtonSave->click();
    EXPECT_EQ(form.Label1->text(), "Error by export data!!!");
    EXPECT_TRUE(dialogs.shown.last().startsWith("error: ")) << dialogs.shown.last().toStdString();
    EXPECT_TRUE(dialogs.shown.last().contains("Not a directory"));
    // The failed save must leave the earlier file with its ALC/16 line.
    EXPECT_EQ(ReadAll(dir.filePath("cos.dat")), "0345\t2345\r\n");

    form.TextFileChoice->setChecked(true);
    dialogs.fileAnswers << dir.filePath("copy.txt");
    form.ButtonSave->click();
    EXPECT_EQ(form.Label1->text(), "Ready !!!");
    // The card type is still DLC/16, yet both types and the heading are here: the text copy does
    // not select.
    EXPECT_EQ(ReadAll(dir.filePath("copy.txt")),
              "heading\r\n" + MakeRcLine(a) + "\r\n" + MakeRcLine(other) + "\r\n");
}

TEST_F(LinemapWindow, TextCopyKeepsNoBreakSpacesAndEditedLineBreaks)
{
    // Byte A0 is the code page's no-break space; it must not become a blank.
    const QByteArray nbsp = QByteArray("a") + '\xA0' + 'b';
    // nbsp is joined from single characters because in the literal "a\xA0b" the hex escape would
    // take in the b as well. Qt's toPlainText turns a no-break space into a blank, so lines taken
    // from it would lose the byte A0.
    form.setMemoLines({nbsp, "c"});
    // A line break typed with Shift+Enter is a line break in the file too.
    QTextCursor cursor(form.Memo1->document());
    // A new cursor stands at the start of the document; without this move the text would go in
    // front of the first line.
    cursor.movePosition(QTextCursor::End);
    // A line separator does not begin a new text block, so c and d share one block and must still
    // be returned as two lines.
    cursor.insertText(QString(QChar::LineSeparator) + QLatin1Char('d'));
    EXPECT_EQ(form.memoLines(), (QList<QByteArray>{nbsp, "c", "d"}));

    form.TextFileChoice->setChecked(true);
    dialogs.fileAnswers << dir.filePath("copy.txt");
    form.ButtonSave->click();
    EXPECT_EQ(ReadAll(dir.filePath("copy.txt")), nbsp + "\r\nc\r\nd\r\n");
}

TEST_F(LinemapWindow, OpensAnRcFileAndKeepsTheTextOnFailure)
{
    const QString rc = dir.filePath("x.rc");
    {
        // The inner scope closes the file, which writes out its buffer before the window reads it.
        QFile f(rc);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("first\r\nsecond \xC0\xC1\r\n");
    }
    dialogs.fileAnswers << rc;
    form.ButtonOpen->click();
    // C0 and C1 are А and Б in code page 1251. The CR LF after the second line adds no empty third
    // line.
    EXPECT_EQ(form.Memo1->toPlainText(), QString::fromUtf8("first\nsecond АБ"));
    // The way back to bytes must restore the same codes, or a text copy would change the file.
    EXPECT_EQ(form.memoLines(), (QList<QByteArray>{"first", "second \xC0\xC1"}));

    // This file is never created, so opening it fails and the text of the first one has to stay.
    dialogs.fileAnswers << dir.filePath("gone.rc");
    form.ButtonOpen->click();
    EXPECT_TRUE(dialogs.shown.last().startsWith("error: ") &&
                dialogs.shown.last().contains("gone.rc"))
        << dialogs.shown.last().toStdString();
    EXPECT_EQ(form.Memo1->toPlainText(), QString::fromUtf8("first\nsecond АБ"));
}
