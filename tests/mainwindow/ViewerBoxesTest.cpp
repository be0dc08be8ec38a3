// The viewers' message boxes stand over the viewer that raised them, not
// over the main window (which would then be raised over the viewer).

#include "ConsoleHarness.h"

#include "terminal/core/MemorySerialLink.h"
#include "terminal/ui/TForm1.h"
#include "viewers/ui/TForm3.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

TEST(ViewerBoxes, TheDocumentationViewersBoxStandsOverTheViewer)
{
    ConsoleHarness h;
    MemorySerialLink link;
    // Boxes on screen (none scripted): each is answered as it appears, and
    // the window it belongs to is noted.
    QStringList owners;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            QWidget *owner = box->parentWidget() ? box->parentWidget()->window() : nullptr;
            owners << (owner ? owner->objectName() + "|" + owner->windowTitle() : "none") + ": " +
                          box->text();
            box->done(QMessageBox::Ok);
        }
    });
    closer.start(20);
    TForm1::Options o = h.options(&link, nullptr);
    o.dialogs = nullptr;
    TForm1 form(o);
    owners.clear(); // start-up's own boxes belong to the main window
    form.Form3->show();
    // A contents search that finds nothing: the viewer says so.
    form.Form3->Efind->setText("no such title");
    form.Form3->BfNextClick();
    ASSERT_FALSE(owners.isEmpty()) << "no box was shown";
    for (const QString &o : owners)
        EXPECT_TRUE(o.startsWith(form.Form3->objectName() + "|" + form.Form3->windowTitle()))
            << o.toStdString();
}
