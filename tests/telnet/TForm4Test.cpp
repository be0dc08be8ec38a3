#include "telnet/ui/TForm4.h"
#include "telnet/core/SessionView.h"
#include "telnet/core/TelnetSession.h"
#include "telnet/ui/SessionTextView.h"

#include "LoopbackPort.h"
#include "ScriptedDialogs.h"
#include "TelnetPeers.h"
#include "TestFiles.h"
#include "TestHost.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPaintEngine>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace
{

// A paint device that records the length of every run of text drawn on it.
class TextRuns : public QPaintDevice
{
public:
    explicit TextRuns(QSize size) : size_(size) {}
    QList<int> runs;
    QPaintEngine *paintEngine() const override { return &engine_; }

protected:
    // QPainter and the font code ask these values before drawing. A fixed 96 dpi at ratio 1 keeps
    // one logical pixel equal to one device pixel, whatever screen the test runs on.
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth:
            return size_.width();
        case PdmHeight:
            return size_.height();
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        // Qt divides this value by devicePixelRatioFScale() to get the ratio, so a ratio of 1 is
        // the factor itself; a plain 1 would be read as almost zero.
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        default:
            return 0;
        }
    }

private:
    class Engine : public QPaintEngine
    {
    public:
        // Claims every feature so that QPainter has no reason to emulate one and hands text over
        // as text items.
        explicit Engine(QList<int> &runs) : QPaintEngine(AllFeatures), runs_(runs) {}
        // QPainter refuses to start on an engine whose begin() returns false, and nothing would
        // then be recorded.
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState &) override {}
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
        // Shapes and pixmaps are dropped, since only text counts for this device.
        void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
        void drawTextItem(const QPointF &, const QTextItem &item) override
        {
            // The length is in UTF-16 units, one entry per item. A line painted in several pieces
            // gives several entries, so a check must look at each entry, not at the number of
            // them.
            runs_ << int(item.text().size());
        }
        Type type() const override { return User; }

    private:
        QList<int> &runs_;
    };
    QSize size_;
    // Mutable because paintEngine() is const but has to return a pointer to a non-const engine. It
    // keeps a reference to runs, so it may not outlive this device.
    mutable Engine engine_{runs};
};

class TForm4Test : public ::testing::Test
{
protected:
    QTemporaryDir work;
    ScriptedDialogs dialogs;
    std::unique_ptr<TForm4> form;
    // The values of telnetConnChanged in the order they came: {true, false} is one session opened
    // and closed, an empty list means none came up.
    QList<bool> indicator;

    // The folder and the dialogs are set while the form is still hidden. A test that needs saved
    // connections writes telnet.ini after this and before show().
    void SetUp() override
    {
        ASSERT_TRUE(work.isValid());
        form = std::make_unique<TForm4>(nullptr);
        form->setWorkDir(work.path());
        form->setDialogs(&dialogs);
        QObject::connect(form.get(), &TForm4::telnetConnChanged,
                         [this](bool on) { indicator << on; });
    }

    // Destroys the form while indicator still exists. As a later member, indicator would otherwise
    // go first, and a signal sent while the form is being destroyed would write into a dead list.
    void TearDown() override { form.reset(); }

    // A position without an item gives an empty string, so a cell never filled and a cell holding
    // no text look the same to the tests.
    QString cell(int r, int c) const
    {
        const QTableWidgetItem *it = form->SGset->item(r, c);
        return it ? it->text() : QString();
    }
    void setCell(int r, int c, const QString &t)
    {
        // The table takes ownership of the new item and deletes the one it replaces.
        form->SGset->setItem(r, c, new QTableWidgetItem(t));
    }
    QStringList listItems() const
    {
        QStringList out;
        for (int i = 0; i < form->CBconn->count(); ++i)
            out << form->CBconn->itemText(i);
        return out;
    }
    // Quick Connect to a host and wait until the session is up.
    bool quickConnect(TestHost &host)
    {
        // Quick Connect is the last entry, behind any number of saved ones. The list has to exist
        // by now: without telnet.ini it is empty until BsetOkClick() has saved one, which is why
        // the callers click that first.
        form->CBconn->setCurrentIndex(form->CBconn->count() - 1);
        form->CBconnSelect();
        form->Ehost->setText("127.0.0.1");
        form->Eport->setText(QString::number(host.port()));
        form->BconnClick();
        // Both ends are awaited, because the host can accept the connection before the window has
        // processed its own connected event.
        return host.waitForPeer() && PumpUntil([this] { return form->WStn->connected(); });
    }
    QByteArray sessionLineText() const
    {
        // The session line can lie past the last line, as in a view that has no lines yet. The
        // marker text then makes a comparison fail readably instead of reading out of range.
        const SessionView &v = form->session();
        return v.sessionLine() < v.lineCount() ? v.line(v.sessionLine()) : QByteArray("<past end>");
    }
};

} // namespace

TEST_F(TForm4Test, WithoutTelnetIniTheListIsEmptyAndSavingCreatesIt)
{
    form->show();
    EXPECT_TRUE(listItems().isEmpty());
    // The grid has 16 rows more than there are entries: the heading in row 0 and 15 blank rows for
    // new ones. With no entries that is 16.
    EXPECT_EQ(form->SGset->rowCount(), 16);
    EXPECT_EQ(cell(0, 1), "Connection Name");
    EXPECT_EQ(cell(0, 0), QString(QChar(0x2116)));
    EXPECT_TRUE(form->Bconn->isEnabled());
    EXPECT_FALSE(form->Bdisconn->isEnabled());
    EXPECT_TRUE(form->Ehost->isReadOnly());

    form->BsetConnClick();
    EXPECT_TRUE(form->PsetTelnet->isVisible());
    EXPECT_EQ(form->PsetTelnet->pos(), QPoint(168, 72));
    // Saving the empty grid still writes a file, and the reload after it is what brings "Quick
    // Connect" into the list.
    form->BsetOkClick();
    EXPECT_FALSE(form->PsetTelnet->isVisible());
    EXPECT_TRUE(QFile::exists(form->telnetIniPath()));
    EXPECT_EQ(listItems(), QStringList{"Quick Connect"});
    EXPECT_FALSE(form->Ehost->isReadOnly()); // Quick Connect picked
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join('\n').toStdString();
}

TEST_F(TForm4Test, TelnetIniRoundTripThroughTheGrid)
{
    // One entry per line, each field closed by "^": name, address, port and two marks, for grid
    // columns 1 to 5. Here column 4 is marked and column 5 is empty.
    WriteFile(work.filePath("telnet.ini"), "Switch A^10.0.0.1^23^    X^^\r\n");
    form->show();
    EXPECT_EQ(listItems(), (QStringList{"Switch A", "Quick Connect"}));
    EXPECT_EQ(form->SGset->rowCount(), 1 + 16);
    EXPECT_EQ(cell(1, 0), "1");
    EXPECT_EQ(form->CBconn->currentText(), "Quick Connect");
    EXPECT_TRUE(form->Ehost->text().isEmpty());
    EXPECT_FALSE(form->ChBoxCRLF->isChecked());

    // New rows: a good one, one without a name, one with a host name; the
    // echo mark set by double clicks.
    setCell(2, 1, "Lab");
    setCell(2, 2, "192.168.001.010");
    setCell(2, 3, "2323");
    form->SGset->setCurrentCell(2, 5);
    form->SGsetDblClick();
    EXPECT_EQ(cell(2, 5), "    X");
    form->SGsetDblClick();
    // Taking a mark off leaves one space, not an empty cell. The third double click below sets it
    // again, so the row is saved with the mark on.
    EXPECT_EQ(cell(2, 5), " ");
    form->SGsetDblClick();
    form->SGset->setCurrentCell(2, 3);
    form->SGsetDblClick(); // not a mark column: nothing
    EXPECT_EQ(cell(2, 3), "2323");
    setCell(3, 2, "10.0.0.3");
    setCell(4, 1, "Named host");
    setCell(4, 2, "host.example");

    form->BsetOkClick();
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join('\n').toStdString();
    EXPECT_EQ(ReadFile(form->telnetIniPath()),
              QByteArray("Switch A^10.0.0.1^23^    X^^\r\nLab^192.168.001.010^2323^^    X^\r\n"));
    EXPECT_EQ(listItems(), (QStringList{"Switch A", "Lab", "Quick Connect"}));
    EXPECT_EQ(form->SGset->rowCount(), 2 + 16);
    // Saving refills the grid from the entries kept, so the text of the two rows left out is gone
    // as well.
    EXPECT_TRUE(cell(3, 1).isEmpty() && cell(3, 2).isEmpty() && cell(4, 1).isEmpty());

    // A name with "^" is refused, naming the row; the file stays as it was.
    setCell(3, 1, "A^B");
    setCell(3, 2, "10.0.0.4");
    // Opening the panel does not reload the grid: the cells just typed into row 3 are still there
    // when OK checks them.
    form->BsetConnClick();
    form->BsetOkClick();
    ASSERT_EQ(dialogs.shown.size(), 1);
    // The row number is the grid's own, with the heading as row 0, so row 3 is the first blank row
    // after the two saved entries.
    EXPECT_EQ(dialogs.shown[0], "error: Row 3 of the connection list holds \"^\", CR or LF in a "
                                "cell; telnet.ini was not saved.");
    EXPECT_TRUE(form->PsetTelnet->isVisible());
    EXPECT_EQ(listItems().size(), 3);

    // Close without saving: the edits stay in the grid until the next load.
    form->BsetCloseClick();
    EXPECT_FALSE(form->PsetTelnet->isVisible());
    // Showing the form again reads telnet.ini, which never received row 3.
    form->hide();
    form->show();
    EXPECT_TRUE(cell(3, 1).isEmpty());
}

TEST_F(TForm4Test, RefusedConnectionShowsTheSocketErrorNumber)
{
    form->show();
    form->BsetOkClick(); // a list with "Quick Connect"
    form->Ehost->setText("127.0.0.1");
    form->Eport->setText(QString::number(FreeLoopbackPort()));
    form->BconnClick();
    // Checked before the event loop runs again: while the attempt is pending, neither Connect nor
    // Disconnect may be clicked.
    EXPECT_FALSE(form->Bconn->isEnabled()); // connecting
    EXPECT_FALSE(form->Bdisconn->isEnabled());
    ASSERT_TRUE(PumpUntil([this] { return !dialogs.shown.isEmpty(); }));
    // 10061 is the Winsock number for a refused connection; the message shows that number on any
    // platform.
    EXPECT_EQ(dialogs.shown, QStringList{"information: Connecting Error. Socket Error -> 10061"});
    EXPECT_TRUE(form->Bconn->isEnabled());
    EXPECT_FALSE(form->Bdisconn->isEnabled());
    // A connection that never came up must not report a change, not even a false.
    EXPECT_TRUE(indicator.isEmpty());
}

TEST_F(TForm4Test, BadHostOrPortDoesNothing)
{
    form->show();
    form->BsetOkClick();
    // In order: a name instead of a numeric address, no port, port 0, a port above 65535, a letter
    // after the digits, and a space before the address.
    const struct {
        const char *host, *port;
    } bad[] = {{"host.example", "23"}, {"127.0.0.1", ""},    {"127.0.0.1", "0"},
               {"127.0.0.1", "70000"}, {"127.0.0.1", "23a"}, {" 127.0.0.1", "23"}};
    for (const auto &b : bad) {
        form->Ehost->setText(b.host);
        form->Eport->setText(b.port);
        form->BconnClick();
        EXPECT_TRUE(form->Bconn->isEnabled()) << b.host << ' ' << b.port;
        EXPECT_EQ(form->WStn->state(), TelnetSession::Closed);
    }
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

TEST_F(TForm4Test, ConnectedCaptionTypingAndTheHostClosing)
{
    TestHost host;
    form->show();
    form->BsetOkClick();
    ASSERT_TRUE(quickConnect(host));
    const QString caption =
        "Telnet client connected to Quick Connect -> 127.0.0.1:" + QString::number(host.port());
    EXPECT_EQ(form->windowTitle(), caption);
    EXPECT_FALSE(form->Bconn->isEnabled());
    EXPECT_TRUE(form->Bdisconn->isEnabled());
    EXPECT_EQ(indicator, QList<bool>{true});
    const SessionView &v = form->session();
    ASSERT_EQ(v.lineCount(), 3);
    EXPECT_EQ(v.line(1), caption.toLatin1());

    host.send("login: ");
    ASSERT_TRUE(PumpUntil([&] { return v.line(0) == "login: "; }));

    // Echo off, CR alone: the host gets the keys; the view is untouched.
    QTest::keyClicks(form->MemoTn, "ab");
    QTest::keyClick(form->MemoTn, Qt::Key_Return);
    EXPECT_TRUE(host.waitForReceived("ab\r"));
    EXPECT_EQ(v.line(0), "login: ");
    EXPECT_EQ(v.lineCount(), 3);

    // Echo on, CR LF: letters on the session line and a new empty line.
    host.received.clear();
    // The line feed moves the session line from 0 to a new line at the end, below the caption, and
    // the prompt is written there.
    host.send("\r\n$ ");
    ASSERT_TRUE(PumpUntil([&] { return sessionLineText() == "$ "; }));
    form->ChBoxEcho->setChecked(true);
    form->ChBoxCRLF->setChecked(true);
    const int before = v.lineCount();
    QTest::keyClick(form->MemoTn, Qt::Key_L);
    // Key code 0 leaves only the event's text to tell the character. The letter is U+0436, which
    // code page 1251 holds as byte 0xE6; that byte is expected both in the view and at the host.
    QKeyEvent zhe(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromUtf8("ж"));
    QApplication::sendEvent(form->MemoTn, &zhe);
    EXPECT_EQ(sessionLineText(), QByteArray("$ l\xe6"));
    QTest::keyClick(form->MemoTn, Qt::Key_Return);
    EXPECT_TRUE(host.waitForReceived("l\xe6\r\n"));
    // With echo on, Enter adds one line and the session line moves onto it, so the text read next
    // is empty.
    EXPECT_EQ(v.lineCount(), before + 1);
    EXPECT_EQ(sessionLineText(), QByteArray());

    // Keys that give no character send nothing; Tab and Escape are keys.
    host.received.clear();
    QTest::keyClick(form->MemoTn, Qt::Key_Left);
    QTest::keyClick(form->MemoTn, Qt::Key_F5);
    // Qt normally uses Tab to move the focus; here it has to reach the host as byte 9, and Escape
    // as byte 27.
    QTest::keyClick(form->MemoTn, Qt::Key_Tab);
    QTest::keyClick(form->MemoTn, Qt::Key_Escape);
    EXPECT_TRUE(host.waitForReceived("\t\x1b"));

    // The host closes: the window is closed again.
    host.closePeer();
    ASSERT_TRUE(PumpUntil([this] { return form->Bconn->isEnabled(); }));
    EXPECT_FALSE(form->Bdisconn->isEnabled());
    EXPECT_EQ(form->windowTitle(), "Telnet client diconnected");
    EXPECT_EQ(indicator, (QList<bool>{true, false}));
    // The closing caption comes as a block too, followed by an empty line, so it is the last line
    // but one.
    EXPECT_EQ(v.line(v.lineCount() - 2), QByteArray("Telnet client diconnected"));
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join('\n').toStdString();

    // Typing without a session sends nothing and shows nothing.
    const int lines = v.lineCount();
    QTest::keyClicks(form->MemoTn, "zz");
    EXPECT_EQ(v.lineCount(), lines);
}

TEST_F(TForm4Test, TheHostResettingReturnsTheWindowToClosed)
{
    TestHost host;
    form->show();
    form->BsetOkClick();
    ASSERT_TRUE(quickConnect(host));
    host.resetPeer();
    ASSERT_TRUE(PumpUntil([this] { return form->Bconn->isEnabled(); }));
    EXPECT_FALSE(form->Bdisconn->isEnabled());
    EXPECT_EQ(form->windowTitle(), "Telnet client diconnected");
    EXPECT_EQ(indicator, (QList<bool>{true, false}));
    // and Connect works again
    TestHost again;
    ASSERT_TRUE(quickConnect(again));
}

TEST_F(TForm4Test, PickingANamedEntryWhileConnectedIsRefusedAndTheSessionGoesOn)
{
    TestHost host;
    WriteFile(work.filePath("telnet.ini"), "Same^127.0.0.1^" + host.portText() +
                                               "^^^\r\nOther^127.0.0.2^" + host.portText() +
                                               "^^^\r\n");
    form->show();
    form->CBconn->setCurrentIndex(0);
    form->CBconnSelect(); // connects at once
    ASSERT_TRUE(host.waitForPeer());
    ASSERT_TRUE(PumpUntil([this] { return form->WStn->connected(); }));
    EXPECT_EQ(form->windowTitle(),
              "Telnet client connected to Same -> 127.0.0.1:" + QString::number(host.port()));

    // The two picks fail at different steps. Entry 1 has another address, which an open socket
    // refuses to take. Entry 0 has the address already in use, so it gets as far as connecting and
    // is refused there.
    form->CBconn->setCurrentIndex(1);
    form->CBconnSelect();
    form->CBconn->setCurrentIndex(0);
    form->CBconnSelect();
    EXPECT_EQ(dialogs.shown, (QStringList{"error: Cannot change Addr if not closed",
                                          "error: Connect: Socket already in use"}));
    EXPECT_TRUE(form->WStn->connected());
    // Neither refusal may have disturbed the open connection: bytes sent now still arrive.
    form->WStn->send("still here");
    EXPECT_TRUE(host.waitForReceived("still here"));

    form->BdisconnClick();
    // No event loop runs between the click and this check, so disconnecting has to take effect
    // within the click itself.
    EXPECT_TRUE(form->Bconn->isEnabled());
    EXPECT_EQ(form->windowTitle(), "Telnet client diconnected");
}

TEST_F(TForm4Test, ContextMenuCopyAndPaste)
{
    TestHost host;
    form->show();
    form->BsetOkClick();

    // Without a session, pasting says so instead of doing nothing.
    QApplication::clipboard()->setText("show time");
    // The menu's actions are enabled or disabled here, so this has to run before their state is
    // read.
    form->PopupMenuTnPopup();
    EXPECT_TRUE(form->PastefromClipboard1->isEnabled());
    EXPECT_FALSE(form->CopytoHost1->isEnabled());
    form->PastefromClipboard1Click();
    ASSERT_EQ(dialogs.shown.size(), 1);
    // 10057 is the Winsock number for a socket that is not connected.
    EXPECT_EQ(dialogs.shown[0], "error: Paste from Clipboard to Host: Socket is not connected. "
                                "Socket Error -> 10057");
    // Emptied so that the check at the end of the test sees only dialogs shown from here on.
    dialogs.shown.clear();

    ASSERT_TRUE(quickConnect(host));
    host.send("prompt>\r\n");
    const SessionView &v = form->session();
    ASSERT_TRUE(PumpUntil([&] { return v.lineCount() == 4; }));

    form->ChBoxEcho->setChecked(true);
    form->PastefromClipboard1Click();
    EXPECT_TRUE(host.waitForReceived("show time"));
    EXPECT_EQ(sessionLineText(), QByteArray("show time"));

    // Select all, copy to the clipboard and to the host with Enter.
    form->SelectAll1Click();
    form->PopupMenuTnPopup();
    EXPECT_TRUE(form->CopytoHost1->isEnabled());
    form->CopytoClipboard1Click();
    EXPECT_EQ(QApplication::clipboard()->text(), QString::fromLatin1(v.text()));

    // Copy to Host and Enter with echo: the session line moves on to a new
    // line, so the host's answer is shown.
    host.received.clear();
    form->SelectAll1Click();
    // Read before the click, because with echo on the click itself adds a line to the text.
    const QByteArray all = form->MemoTn->selectedBytes();
    form->CopyToHostCRClick();
    EXPECT_TRUE(host.waitForReceived(all + "\r"));
    host.send("answer");
    ASSERT_TRUE(PumpUntil([&] { return sessionLineText() == "answer"; }));
    // The session line was the last one, so a line had to be added for it; without that the answer
    // would fall past the end and be lost.
    EXPECT_EQ(v.sessionLine(), v.lineCount() - 1);

    host.received.clear();
    form->ChBoxCRLF->setChecked(true);
    form->ChBoxEcho->setChecked(false);
    form->CopyToHostCRClick();
    const QByteArray all2 = form->MemoTn->selectedBytes();
    EXPECT_TRUE(host.waitForReceived(all2 + "\r\n"));
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join('\n').toStdString();
}

TEST_F(TForm4Test, ClosingTheWindowEndsTheSessionAndTheNextSessionIsShown)
{
    TestHost host;
    form->show();
    form->BsetOkClick();
    ASSERT_TRUE(quickConnect(host));
    host.send("a\r\nb\r\nc\r\npartial");
    const SessionView &v = form->session();
    ASSERT_TRUE(PumpUntil([&] { return sessionLineText() == "partial"; }));
    // Set to a value other than 0 so that the 0 after closing shows that closing resets it.
    form->Tag = 1;
    form->close();
    EXPECT_EQ(form->Tag, 0);
    EXPECT_EQ(v.text(), QByteArray());
    EXPECT_EQ(indicator, (QList<bool>{true, false}));
    ASSERT_TRUE(PumpUntil([&] {
        // The peer object may already be deleted or merely be disconnected; either one shows that
        // the host saw the session end.
        return host.peer.isNull() || host.peer->state() == QAbstractSocket::UnconnectedState;
    }));

    TestHost next;
    form->show();
    ASSERT_TRUE(quickConnect(next));
    next.send("login: ");
    ASSERT_TRUE(PumpUntil([&] { return sessionLineText() == "login: "; }));
}

TEST_F(TForm4Test, TheConnectedWindowPaintsTheSessionText)
{
    TestHost host;
    WriteFile(work.filePath("telnet.ini"),
              "Exchange room^127.0.0.1^" + host.portText() + "^    X^    X^\r\n");
    form->resize(900, 420);
    form->show();
    form->CBconn->setCurrentIndex(0);
    form->CBconnSelect();
    ASSERT_TRUE(host.waitForPeer());
    ASSERT_TRUE(PumpUntil([this] { return form->WStn->connected(); }));
    // A login, a banner with Cyrillic text (the letters below 240) and a
    // prompt; the option requests in front of it show nothing.
    host.send("\xff\xfd\x18\xff\xfb\x01"
              "VEXA maintenance host\r\n"
              "\xc2\xd5\xce\xc4 \xc2 \xd1\xc8\xd1\xd2\xc5\xcc\xd3 (code page 1251)\r\n"
              "login: ");
    ASSERT_TRUE(PumpUntil([this] { return sessionLineText() == "login: "; }));
    QTest::keyClicks(form->MemoTn, "operator");
    QTest::keyClick(form->MemoTn, Qt::Key_Return);
    // The requests were refused before the login name went out.
    ASSERT_TRUE(host.waitForReceived("\xff\xfc\x18\xff\xfe\x01operator\r\n"));
    host.send("\r\nPassword: ");
    ASSERT_TRUE(PumpUntil([this] { return sessionLineText() == "Password: "; }));
    form->MemoTn->catchUp();

    const QImage shot = form->grab().toImage();
    // White text on the black view: both colours are there inside it.
    const QRect memo = form->MemoTn->viewport()->geometry().translated(form->MemoTn->pos());
    int white = 0, black = 0;
    for (int y = memo.top(); y < memo.bottom(); y += 2)
        for (int x = memo.left(); x < memo.right(); x += 2) {
            const QRgb p = shot.pixel(x, y);
            // Grey levels from 20 to 200, such as the smoothed edges of letters, count as neither
            // colour.
            white += qGray(p) > 200;
            black += qGray(p) < 20;
        }
    EXPECT_GT(white, 50);
    // More black than white tells text on a dark background from an inverted or blank white view.
    EXPECT_GT(black, white);
    // For the documentation: TELNET_SCREENSHOT=<file.png> keeps the picture.
    const QString keep = qEnvironmentVariable("TELNET_SCREENSHOT");
    if (!keep.isEmpty()) {
        EXPECT_TRUE(shot.save(keep, "PNG"));
    }
}

TEST_F(TForm4Test, AHostThatNeverEndsItsLinesIsPaintedOnlyAsWideAsTheView)
{
    // Lines at the length cap must not cost a layout of 64 KiB each on every
    // frame: only the columns the view shows are drawn.
    form->resize(900, 420);
    form->show();
    // The text is written straight into the form's view, so the painting is tested without a
    // connection.
    SessionView &v = const_cast<SessionView &>(form->session());
    // Clearing leaves one empty line to write into; in a view without lines the text would be
    // dropped.
    v.clear();
    v.showReceived(QByteArray(4 * SessionView::MaxLineBytes, 'a'));
    ASSERT_EQ(v.lineCount(), 4);
    // Everything is selected so that the limit is tested on selected text.
    form->MemoTn->selectAll();
    form->MemoTn->catchUp();
    QWidget *port = form->MemoTn->viewport();
    TextRuns device(port->size());
    port->render(&device);
    // Without this the loop below would pass on a device where nothing was drawn.
    ASSERT_FALSE(device.runs.isEmpty());
    // Assumes a fixed-width font. The 2 added below allows for columns partly visible at the
    // edges: a view 800 pixels wide with 8-pixel characters gives 100 columns, and no run may
    // exceed 102 characters.
    const int columns = port->width() / QFontMetrics(form->MemoTn->font()).horizontalAdvance('a');
    for (int n : device.runs)
        EXPECT_LE(n, columns + 2);
}

TEST_F(TForm4Test, WithEchoOffATelnetServersShellShowsWhatIsTyped)
{
    const QString missing = MissingTelnetPeers();
    if (!missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    TelnetServerPeer server;
    ASSERT_TRUE(server.start("/bin/sh")) << server.errorText().toStdString();
    for (const bool windowEchoes : {false, true}) {
        SCOPED_TRACE(windowEchoes ? "Echo on" : "Echo off");
        // Set before connecting, because the answer to the server's offer to echo depends on it.
        form->ChBoxEcho->setChecked(windowEchoes);
        form->CBconn->setCurrentIndex(form->CBconn->count() - 1);
        form->CBconnSelect();
        form->Ehost->setText("127.0.0.1");
        form->Eport->setText(QString::number(server.port()));
        form->BconnClick();
        ASSERT_TRUE(PumpUntil([&] { return form->WStn->connected(); }));
        Pump(500); // the server's opening negotiation and the shell's start
        auto text = [&] {
            QByteArray all;
            for (int i = 0; i < form->session().lineCount(); ++i)
                all += form->session().line(i) + '\n';
            return all;
        };
        // The shell turns this into VX42, a text that is not in the command. Finding VX42
        // therefore proves that the shell ran it, not just that the typing was echoed.
        const QByteArray typed = "echo VX$((6*7))";
        for (char c : typed + '\r')
            form->MemoTnKeyPress(c);
        ASSERT_TRUE(PumpUntil([&] { return text().contains("VX42"); }, 10000))
            << text().toStdString();
        // Gives a second, late echo time to arrive before the copies are counted.
        Pump(200);
        // What was typed is on the screen once: shown by the host with
        // "Echo" off, by the window itself with it on.
        EXPECT_EQ(text().count(typed), 1) << text().toStdString();
        // Exactly one side echoes: the host when the window's box is off, the window when it is
        // on.
        EXPECT_EQ(form->WStn->hostEchoes(), !windowEchoes);
        form->BdisconnClick();
        ASSERT_TRUE(PumpUntil([&] { return !form->WStn->connected(); }));
        // The second pass uses the same form. Text left from the first would satisfy the wait for
        // VX42 at once and make the command count 2.
        form->session().clear();
    }
}
