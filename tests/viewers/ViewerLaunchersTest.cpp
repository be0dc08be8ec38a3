// The main window's launchers of the archive and documentation windows: a
// window that is not maximised is maximised with its contents kept; an
// already maximised one is reset; a minimised one is brought back, not reset.

#include "ConsoleHarness.h"
#include "TestFiles.h"

#include "common/core/Clock.h"
#include "common/core/Waiter.h"
#include "terminal/core/MemorySerialLink.h"
#include "terminal/ui/TForm1.h"
#include "viewers/ui/TForm2.h"
#include "viewers/ui/TForm3.h"

#include <QCoreApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

struct Console : ConsoleHarness {
    MemorySerialLink link;
    std::unique_ptr<TForm1> main;

    Console()
    {
        WriteFile(work.filePath("cos.dat"), "1234\t3534\r\n"); // spares the start-up warning
        main = std::make_unique<TForm1>(options(&link));
        main->show();
    }
    ~Console() { main->EndOfSession(); }
};

} // namespace

TEST(ViewerLaunchers, ArchiveWindowIsResetOnlyWhenAlreadyMaximisedAndShown)
{
    Console c;
    TForm2 *arch = c.main->Form2;
    emit c.main->ImageArch->clicked();
    ASSERT_TRUE(arch->isMaximized());
    EXPECT_EQ(arch->Tag, 1);

    arch->SpinEditD->setValue(17);
    arch->showMinimized();
    ASSERT_TRUE(arch->isMinimized());
    emit c.main->ImageArch->clicked();
    EXPECT_FALSE(arch->isMinimized());
    EXPECT_TRUE(arch->isMaximized());
    EXPECT_EQ(arch->SpinEditD->value(), 17);

    emit c.main->ImageArch->clicked();
    EXPECT_EQ(arch->SpinEditD->value(), 5);
}

TEST(ViewerLaunchers, DocumentationWindowKeepsItsTextWhenBroughtBackFromTheTaskBar)
{
    Console c;
    TForm3 *doc = c.main->Form3;
    emit c.main->ImageDoc->clicked();
    ASSERT_TRUE(doc->isMaximized());
    QPlainTextEdit *view = doc->Memo1;
    view->setPlainText("a document being read");

    doc->showMinimized();
    ASSERT_TRUE(doc->isMinimized());
    emit c.main->ImageDoc->clicked();
    EXPECT_TRUE(doc->isMaximized());
    EXPECT_EQ(view->toPlainText(), "a document being read");

    emit c.main->ImageDoc->clicked();
    EXPECT_EQ(view->toPlainText(), "");
}
