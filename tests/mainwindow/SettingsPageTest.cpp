// The settings page in the main window, offscreen: the password on every
// arrival, port and speed applied at once, Save all or nothing, Cancel
// without reopening the port, and the services reached after every file.

#include "ConsoleHarness.h"
#include "TestFiles.h"

#include "common/core/Clock.h"
#include "settings/core/SettingsFiles.h"
#include "settings/ui/SettingsPage.h"
#include "terminal/core/MemorySerialLink.h"
#include "terminal/ui/MetaKeyRow.h"
#include "terminal/ui/TForm1.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

namespace
{

// A link that records every close and open.
class RecordingLink : public MemorySerialLink
{
public:
    // One entry per call, in order: "close", or "open" with port and speed, such as "open
    // /dev/vexa-port-a 9600". Entries are added before the base class acts, so an attempt to open
    // counts even if it fails.
    QStringList events;
    bool open(const QString &port, qint32 baud) override
    {
        events << QStringLiteral("open %1 %2").arg(port).arg(baud);
        return MemorySerialLink::open(port, baud);
    }
    void close() override
    {
        events << "close";
        MemorySerialLink::close();
    }
};

class SettingsPageTest : public ::testing::Test, protected ConsoleHarness
{
protected:
    RecordingLink link;
    // Declared after the link so that it is destroyed before it: the form holds a pointer to the
    // link.
    std::unique_ptr<TForm1> form;

    void SetUp() override
    {
        // Two ports, so index 0 of the port list is vexa-port-a and index 1 is vexa-port-b. The
        // settings words store these indexes, not the names.
        qputenv("VEXAPBX_PORTS", "/dev/vexa-port-a:/dev/vexa-port-b");
        SettingsWords w;
        // Speed is an index too: 0 shows as 1200, and the tests below use 3 for 9600 and 5 for
        // 19200.
        w.set(SettingsWords::Speed, 0);
        w.set(SettingsWords::Port, 0);
        w.set(SettingsWords::SendCr, 1);
        w.set(SettingsWords::Timeout, 20);
        // Words 9 to 15 get 1009 to 1015, a different value each, so that a save which drops or
        // shifts one of them shows up.
        for (int n = 9; n <= 15; ++n)
            w.set(n, quint16(1000 + n));
        // The save functions return an error text, and an empty one means success.
        ASSERT_TRUE(SaveSetingsIni(path(SetingsIniName), w).isEmpty());
        RemoteSettings rs;
        rs.EsetPass = "Secret";
        rs.EipAddRA = "10.0.0.5";
        rs.EportRA = "2424";
        ASSERT_TRUE(SaveSetingsStr(path(SetingsStrName), rs).isEmpty());
        QList<MetaKeyRecord> keys(42);
        keys[0] = {"Status", "st.", "^M"};
        ASSERT_TRUE(SaveMetaKeyIni(path(MetaKeyIniName), keys).isEmpty());
        WriteFile(path("cos.dat"), "1234\t3534\r\n");
    }

    QString path(const QString &name) const { return QDir(work.path()).filePath(name); }

    // Starts the console from the files now on disk, so a second call acts as a restart. The old
    // form is destroyed only after the new one is built. The lists are cleared last, leaving out
    // what start-up and that destruction recorded.
    void start()
    {
        form = std::make_unique<TForm1>(options(&link));
        link.events.clear();
        dialogs.shown.clear();
    }

    SettingsPage &page() { return *form->SettingsPageWidget; }

    // Goes to page 0 first because the tab widget signals only a change of index: setting 3 while
    // on 3 would ask for nothing. The answer is queued before the switch, since the password box
    // is answered during it.
    void enter(const QString &password = "Secret")
    {
        form->PageCon->setCurrentIndex(0);
        dialogs.inputAnswers << password;
        form->PageCon->setCurrentIndex(3);
    }

    // Name and content of each file directly in the working folder, without subfolders. Comparing
    // two such maps shows a changed, added or removed file at once.
    QMap<QString, QByteArray> files() const
    {
        QMap<QString, QByteArray> out;
        for (const QString &name : QDir(work.path()).entryList(QDir::Files))
            out[name] = ReadFile(path(name));
        return out;
    }
};

// The form in which the scripted dialogs record a question: kind, title, then prompt. The spelling
// has to match the program's text letter for letter.
const QString Ask = "askValue: Password check | Enter Pasword for access to program settings:";

} // namespace

TEST_F(SettingsPageTest, PasswordOnEveryArrival)
{
    start();
    EXPECT_FALSE(page().unlocked());
    // Wrong, then right: asked again without a message.
    dialogs.inputAnswers << "secret"
                         << "Secret";
    form->PageCon->setCurrentIndex(3);
    EXPECT_EQ(dialogs.shown, (QStringList{Ask, Ask}));
    EXPECT_TRUE(page().unlocked());
    EXPECT_FALSE(page().GBTrk->isHidden());
    EXPECT_EQ(page().StringGrid2->item(0, 1)->text(), "  Direction");

    // The remote-access panel goes with the rest when the page is left.
    page().BrAccessClick();
    EXPECT_FALSE(page().PsetRA->isHidden());
    form->PageCon->setCurrentIndex(0);
    EXPECT_FALSE(page().unlocked());
    EXPECT_TRUE(page().PsetRA->isHidden());
    EXPECT_TRUE(page().GBTrkGr->isHidden());

    // Back again: asked again; Cancel leaves the page empty.
    dialogs.shown.clear();
    form->PageCon->setCurrentIndex(3);
    EXPECT_EQ(dialogs.shown, QStringList{Ask});
    EXPECT_FALSE(page().unlocked());

    // With no settings password, OK on the empty entry opens the page.
    form->SettingsPageWidget->EsetPass->clear();
    enter("");
    EXPECT_TRUE(page().unlocked());
}

TEST_F(SettingsPageTest, PortAndSpeedApplyAtOnceAndPanelsWaitForSave)
{
    start();
    enter();
    EXPECT_EQ(form->panelText(2), "Speed 1200");
    form->SettingsPageWidget->ComboBox1->setCurrentIndex(3);
    emit form->SettingsPageWidget->ComboBox1->activated(3);
    EXPECT_EQ(link.events, (QStringList{"close", "open /dev/vexa-port-a 9600"}));
    EXPECT_EQ(form->panelText(2), "Speed 1200");

    link.events.clear();
    form->SettingsPageWidget->ComboBox2->setCurrentIndex(1);
    emit form->SettingsPageWidget->ComboBox2->activated(1);
    EXPECT_EQ(link.events, (QStringList{"close", "open /dev/vexa-port-b 9600"}));
    // Panel 1 shows the line that is open (and whether it is up) at once.
    EXPECT_EQ(form->panelText(1), "vexa-port-b");

    page().Button3Click();
    EXPECT_EQ(form->panelText(1), "vexa-port-b");
    EXPECT_EQ(form->panelText(2), "Speed 9600");
    EXPECT_EQ(form->settingsWords().at(1), 3);
    EXPECT_EQ(form->settingsWords().at(2), 1);

    // No port chosen: the port is closed and nothing is opened.
    link.events.clear();
    dialogs.shown.clear();
    form->SettingsPageWidget->ComboBox2->setCurrentIndex(-1);
    emit form->SettingsPageWidget->ComboBox1->activated(0);
    EXPECT_EQ(link.events, QStringList{"close"});
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_TRUE(dialogs.shown[0].startsWith("error: No serial port is chosen"));
}

TEST_F(SettingsPageTest, SaveReadsTheTimeOutOrChangesNothing)
{
    start();
    enter();
    const struct {
        const char *text;
        int word; // -1: refused
    } cases[] = {{" 30 s", 30}, {"0", 0},      {"65535", 65535}, {"1F", -1},
                 {"", -1},      {"70000", -1}, {"s", -1}};
    for (const auto &c : cases) {
        form->SettingsPageWidget->CheckBox2->setChecked(true);
        form->SettingsPageWidget->StringGrid1->item(1, 1)->setText("Changed");
        form->SettingsPageWidget->Edit2->setText(c.text);
        const auto before = files();
        const SettingsWords words = form->settingsWords();
        const QString panel5 = form->panelText(5);
        dialogs.shown.clear();
        page().Button3Click();
        if (c.word < 0) {
            ASSERT_EQ(dialogs.shown.size(), 1) << c.text;
            EXPECT_TRUE(dialogs.shown[0].startsWith("error: '")) << dialogs.shown[0].toStdString();
            EXPECT_EQ(files(), before) << c.text;
            EXPECT_EQ(form->settingsWords(), words) << c.text;
            EXPECT_EQ(form->panelText(5), panel5);
            EXPECT_NE(form->GroupBox1->metaButton(1)->text(), "Changed");
        } else {
            EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join("; ").toStdString();
            const SettingsWords saved = SettingsWords::fromBytes(ReadFile(path(SetingsIniName)));
            EXPECT_EQ(saved.at(6), c.word) << c.text;
            // The field shows what was stored, which the next start reads.
            EXPECT_EQ(form->SettingsPageWidget->Edit2->text(), QString::number(c.word)) << c.text;
            EXPECT_EQ(saved.at(4), 1);
            // Words 8 to 15 come through unchanged.
            EXPECT_EQ(saved.at(8), 60000);
            for (int n = 9; n <= 15; ++n)
                EXPECT_EQ(saved.at(n), 1000 + n);
            EXPECT_EQ(form->panelText(5), "LF");
            EXPECT_EQ(form->GroupBox1->metaButton(1)->text(), "Changed");
            EXPECT_EQ(LoadMetaKeyIni(path(MetaKeyIniName)).records[0].name, "Changed");
            EXPECT_TRUE(QFile::exists(path("Trunk.dat")));
            // Reset the saved state for the refused cases that follow.
            form->SettingsPageWidget->StringGrid1->item(1, 1)->setText("Status");
            form->SettingsPageWidget->CheckBox2->setChecked(false);
            form->SettingsPageWidget->Edit2->setText("20");
            page().Button3Click();
        }
    }
}

TEST_F(SettingsPageTest, SaveRefusesWhatItWouldStoreOtherThanTyped)
{
    // A password the operator could not type back after a restart, or a cell
    // cut to its field (trunk 12345 kept as 1234), is refused with a text
    // naming it, and nothing is written or changed.
    start();
    enter();
    const QString longName = QString(21, 'N');
    const struct {
        std::function<void()> set;
        const char *said;
    } cases[] = {
        {[&] { form->SettingsPageWidget->EsetPass->setText(QString::fromUtf8("päss")); },
         "Settings Password"},
        {[&] { form->SettingsPageWidget->EsetPass->setText(QString(256, 'a')); }, "256 characters"},
        {[&] { form->SettingsPageWidget->Epass->setText(QString::fromUtf8("über")); },
         "Auto Authorization"},
        {[&] { form->SettingsPageWidget->EpassRA->setText(QString(257, 'x')); }, "Full Access"},
        {[&] { form->SettingsPageWidget->EpassRAviewer->setText(QString::fromUtf8("日本")); },
         "Viewer"},
        {[&] { form->SettingsPageWidget->StringGrid1->item(2, 1)->setText(longName); },
         "Meta Key 2, column Name"},
        {[&] { page().StringGrid2->item(3, 4)->setText("12345"); },
         "Row 3 of the trunk table, column Trunk"},
        {[&] { page().StringGrid2->item(4, 4)->setText("12a"); },
         "Row 4 of the trunk table, column Trunk"},
        {[&] { page().StringGrid2->item(5, 2)->setText(QString(31, 'D')); },
         "Row 5 of the trunk table, column Device"},
    };
    for (const auto &c : cases) {
        start();
        enter();
        const auto before = files();
        const SettingsWords words = form->settingsWords();
        form->SettingsPageWidget->Edit2->setText("45");
        form->SettingsPageWidget->StringGrid1->item(1, 1)->setText("Changed");
        c.set();
        dialogs.shown.clear();
        page().Button3Click();
        ASSERT_EQ(dialogs.shown.size(), 1) << c.said;
        EXPECT_TRUE(dialogs.shown[0].startsWith("error: ")) << dialogs.shown[0].toStdString();
        EXPECT_TRUE(dialogs.shown[0].contains(c.said)) << dialogs.shown[0].toStdString();
        EXPECT_TRUE(dialogs.shown[0].contains("Nothing was saved")) << c.said;
        EXPECT_EQ(files(), before) << c.said;
        EXPECT_EQ(form->settingsWords(), words) << c.said;
        EXPECT_EQ(form->SettingsPageWidget->Edit2->text(), "45") << c.said;
        EXPECT_NE(form->GroupBox1->metaButton(1)->text(), "Changed") << c.said;
    }

    // What can be typed back is kept: a Cyrillic settings password of the
    // dialog's full length, a four-digit trunk, a name that fills its field.
    start();
    enter();
    const QString password = QString::fromUtf8("пароль") + QString(249, 'z');
    form->SettingsPageWidget->EsetPass->setText(password);
    form->SettingsPageWidget->StringGrid1->item(2, 1)->setText(QString(20, 'N'));
    page().StringGrid2->item(3, 4)->setText("0012");
    dialogs.shown.clear();
    page().Button3Click();
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join("\n").toStdString();
    start();
    enter(password);
    EXPECT_TRUE(page().unlocked());
    EXPECT_EQ(page().StringGrid2->item(3, 4)->text(), "0012");
}

TEST_F(SettingsPageTest, TheMetaKeyGridsHeadingsStayReadOnlyAfterStartUp)
{
    start();
    enter();
    QTableWidget *g = form->SettingsPageWidget->StringGrid1;
    auto editable = [g](int r, int c) {
        const QTableWidgetItem *it = g->item(r, c);
        return !it || (it->flags() & Qt::ItemIsEditable);
    };
    for (int c = 0; c < 4; ++c)
        EXPECT_FALSE(editable(0, c)) << "heading column " << c;
    for (int r = 1; r <= 42; ++r) {
        EXPECT_FALSE(editable(r, 0)) << "row " << r;
        EXPECT_EQ(g->item(r, 0)->text(), QStringLiteral("Meta Key %1").arg(r));
        for (int c = 1; c <= 3; ++c)
            EXPECT_TRUE(editable(r, c)) << r << "," << c;
    }
    EXPECT_EQ(g->item(0, 2)->text(), "Command");
    EXPECT_EQ(g->item(1, 1)->text(), "Status");
}

TEST_F(SettingsPageTest, CancelRestoresWithoutReopeningThePort)
{
    start();
    enter();
    form->SettingsPageWidget->StringGrid1->item(1, 1)->setText("Edited");
    form->SettingsPageWidget->ComboBox1->setCurrentIndex(5);
    emit form->SettingsPageWidget->ComboBox1->activated(5);
    form->SettingsPageWidget->Edit2->setText("99");
    form->SettingsPageWidget->EipAddRA->setText("1.2.3.4");
    link.events.clear();
    page().Button4Click();
    EXPECT_TRUE(link.events.isEmpty()) << link.events.join(", ").toStdString();
    EXPECT_EQ(link.baud(), 19200) << "the port keeps the speed last chosen";
    EXPECT_EQ(form->SettingsPageWidget->StringGrid1->item(1, 1)->text(), "Status");
    EXPECT_EQ(form->SettingsPageWidget->ComboBox1->currentText(), "1200");
    EXPECT_EQ(form->SettingsPageWidget->Edit2->text(), "20");
    EXPECT_EQ(form->SettingsPageWidget->EipAddRA->text(), "10.0.0.5");

    // The grid is the meta keys' store: an edit is what the key sends at once.
    form->SettingsPageWidget->StringGrid1->item(1, 2)->setText("dis.");
    form->SettingsPageWidget->StringGrid1->item(1, 3)->setText("");
    link.clearSent();
    form->GroupBox1->metaButton(1)->click();
    EXPECT_EQ(link.sentBytes(), "dis.");
    page().StringGrid1DblClick(1, 3);
    EXPECT_EQ(form->SettingsPageWidget->StringGrid1->item(1, 3)->text(), "^M");
    page().StringGrid1DblClick(1, 3);
    EXPECT_EQ(form->SettingsPageWidget->StringGrid1->item(1, 3)->text(), "");
}

TEST_F(SettingsPageTest, ServicesFollowEveryFileAndFailOnTheirOwn)
{
    start();
    enter();
    // What each service found on disk when it was restarted.
    QList<int> listenerSawTimeout, nmsSawTimeout;
    QList<QByteArray> savedNames;
    SettingsServices s;
    s.restartListener = [&] {
        listenerSawTimeout << SettingsWords::fromBytes(ReadFile(path(SetingsIniName))).at(6);
        return QString("Cannot listen on 10.0.0.5:2424: address in use");
    };
    s.restartNms = [&] {
        nmsSawTimeout << SettingsWords::fromBytes(ReadFile(path(SetingsIniName))).at(6);
        return QString();
    };
    s.loadTrunkGroupNames = [](QString *) { return QList<QByteArray>{"Kyiv", "", "Lviv"}; };
    s.saveTrunkGroupNames = [&](const QList<QByteArray> &names) {
        savedNames = names;
        return QString();
    };
    page().setServices(s);
    enter();
    EXPECT_EQ(page().StringGrid3->item(3, 1)->text(), "Lviv");
    page().StringGrid3->item(2, 1)->setText("Odesa");
    form->SettingsPageWidget->Edit2->setText("45");
    dialogs.shown.clear();
    page().Button3Click();

    // The listener's failure is reported, and every file was written before it.
    EXPECT_EQ(dialogs.shown, QStringList{"error: Cannot listen on 10.0.0.5:2424: address in use"});
    EXPECT_EQ(SettingsWords::fromBytes(ReadFile(path(SetingsIniName))).at(6), 45);
    ASSERT_EQ(savedNames.size(), 64);
    EXPECT_EQ(savedNames[1], "Odesa");
    EXPECT_EQ(listenerSawTimeout, QList<int>{45});
    EXPECT_EQ(nmsSawTimeout, QList<int>{45}) << "a failed listener does not skip the NMS link";
}

TEST_F(SettingsPageTest, TrunkGroupNamesComeFromAndGoToClassDatInTheWorkingFolder)
{
    {
        // The inner block closes the file, so its content is on disk before start() reads it.
        QFile f(path("Class.dat"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Central\r\nAirport\r\n");
    }
    start();
    enter();
    ASSERT_TRUE(page().StringGrid3->isEnabled()) << "the names are wired to Class.dat";
    EXPECT_EQ(page().StringGrid3->item(1, 1)->text(), "Central");
    EXPECT_EQ(page().StringGrid3->item(2, 1)->text(), "Airport");
    page().StringGrid3->item(3, 1)->setText("South");
    dialogs.shown.clear();
    page().Button3Click();

    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join('\n').toStdString();
    // Each of the 64 lines ends in CR LF, so splitting at LF gives 64 pieces that keep their CR,
    // plus an empty one after the last LF: 65.
    const QList<QByteArray> lines = ReadFile(path("Class.dat")).split('\n');
    ASSERT_EQ(lines.size(), 65) << "64 lines, each ended by CR LF";
    EXPECT_EQ(lines[0], "Central\r");
    EXPECT_EQ(lines[1], "Airport\r");
    EXPECT_EQ(lines[2], "South\r");
    // A group without a name still gets its line, which keeps line n tied to group n.
    EXPECT_EQ(lines[3], "\r");
}

TEST_F(SettingsPageTest, NamesTypedWhereClassDatHasNoLineSurviveEnteringThePage)
{
    // Without Class.dat, and with one of two lines: entering the page again
    // (after a look at another page) used to empty every name typed.
    for (const QByteArray &classDat : {QByteArray(), QByteArray("Central\r\nAirport\r\n")}) {
        QFile::remove(path("Class.dat"));
        if (!classDat.isEmpty())
            WriteFile(path("Class.dat"), classDat);
        start();
        enter();
        page().StringGrid3->item(3, 1)->setText("South");
        page().StringGrid3->item(64, 1)->setText("Last");
        // Leaves the page and comes back without saving, so the typed names exist only in the grid
        // when the names are loaded again.
        enter();
        EXPECT_EQ(page().StringGrid3->item(3, 1)->text(), "South") << classDat.size();
        EXPECT_EQ(page().StringGrid3->item(64, 1)->text(), "Last") << classDat.size();
        // Row 1 has a line in the second round only. There the name from the file appears, while
        // rows 3 and 64, which lie beyond its two lines, keep what was typed.
        EXPECT_EQ(page().StringGrid3->item(1, 1)->text(), classDat.isEmpty() ? "" : "Central");
        // A missing Class.dat counts as no names rather than as a failure, so no error box may
        // appear in either round.
        EXPECT_TRUE(dialogs.shown.filter("error").isEmpty())
            << dialogs.shown.join('\n').toStdString();
    }
}

TEST_F(SettingsPageTest, SaveRemembersThePortByPathAndTheNextStartOpensThatDeviceOrNone)
{
    start();
    enter();
    form->SettingsPageWidget->ComboBox2->setCurrentIndex(1);
    emit form->SettingsPageWidget->ComboBox2->activated(1);
    page().Button3Click();
    EXPECT_EQ(ReadFile(path("SerialPort.txt")), "/dev/vexa-port-b\r\n");
    EXPECT_EQ(form->settingsWords().at(SettingsWords::Port), 1);
    form.reset();

    // The list changed: the remembered device is opened where it now stands.
    qputenv("VEXAPBX_PORTS", "/dev/vexa-port-c:/dev/vexa-port-a:/dev/vexa-port-b");
    start();
    EXPECT_EQ(form->SettingsPageWidget->ComboBox2->currentText(), "/dev/vexa-port-b");
    EXPECT_EQ(form->panelText(1), "vexa-port-b");
    EXPECT_EQ(form->settingsWords().at(SettingsWords::Port), 2);
    EXPECT_TRUE(form->statusNote().isEmpty());
    form.reset();

    // The device is gone: nothing is opened in its place, and the note says
    // which device is missing.
    qputenv("VEXAPBX_PORTS", "/dev/vexa-port-a");
    WriteFile(path(SetingsIniName), SetingsIniBytes({0, 0, 1, 0, 1, 20}));
    link.events.clear();
    form = std::make_unique<TForm1>(options(&link));
    EXPECT_FALSE(link.events.join(" ").contains("open")) << link.events.join(" ").toStdString();
    EXPECT_EQ(form->SettingsPageWidget->ComboBox2->currentIndex(), -1);
    EXPECT_TRUE(form->statusNote().contains("/dev/vexa-port-b"))
        << form->statusNote().toStdString();
    EXPECT_EQ(form->panelText(1), "vexa-port-b missing");
    // the index of Setings.ini is kept as it was
    EXPECT_EQ(form->settingsWords().at(SettingsWords::Port), 0);
    // Panel 1 has room for its text; a name too long for any panel loses
    // its middle, and the hint has it whole.
    const auto *panel = form->findChild<QLabel *>("PanelPort");
    ASSERT_NE(panel, nullptr);
    EXPECT_GT(panel->minimumWidth(),
              panel->fontMetrics().horizontalAdvance(panel->text()) + 2 * panel->frameWidth());
    form.reset();
    const QString longName = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10KQ3Z9-if00-port0";
    qputenv("VEXAPBX_PORTS", "/dev/vexa-port-a");
    WriteFile(path("SerialPort.txt"), longName.toLocal8Bit() + "\r\n");
    form = std::make_unique<TForm1>(options(&link));
    const auto *longPanel = form->findChild<QLabel *>("PanelPort");
    ASSERT_NE(longPanel, nullptr);
    EXPECT_TRUE(longPanel->text().startsWith("usb-FTDI")) << longPanel->text().toStdString();
    EXPECT_TRUE(longPanel->text().endsWith("port0 missing")) << longPanel->text().toStdString();
    EXPECT_GT(longPanel->minimumWidth(),
              longPanel->fontMetrics().horizontalAdvance(longPanel->text()));
    EXPECT_TRUE(longPanel->toolTip().contains(longName)) << longPanel->toolTip().toStdString();
}

TEST_F(SettingsPageTest, AnOfferedPortIsListedAndOpenedOnlyWithYesAndTheSettingsPassword)
{
    start();
    const int listed =
        form->SettingsPageWidget->ComboBox2->count(); // the two named ports and the system's
    const struct {
        const char *name;
        bool yes;
        QString password;
        bool opened;
    } cases[] = {
        {"No", false, {}, false},
        {"WrongPassword", true, "wrong", false},
        {"YesAndPassword", true, "Secret", true},
    };
    for (const auto &c : cases) {
        form->PageCon->setCurrentIndex(0);
        link.events.clear();
        dialogs.shown.clear();
        dialogs.questionAnswers << c.yes;
        if (!c.password.isNull())
            dialogs.inputAnswers << c.password;
        form->offerPorts({"/tmp/ttyTRAINING", "/tmp/ttyOTHER"});
        ASSERT_FALSE(dialogs.shown.isEmpty()) << c.name;
        EXPECT_TRUE(dialogs.shown[0].startsWith(
            "question: The console was started with the serial port /tmp/ttyTRAINING.\nOpen it "
            "now in place of /dev/vexa-port-a?"))
            << dialogs.shown[0].toStdString();
        // Both are listed, once however often they are offered.
        EXPECT_EQ(form->SettingsPageWidget->ComboBox2->findText("/tmp/ttyTRAINING"), listed)
            << c.name;
        EXPECT_EQ(form->SettingsPageWidget->ComboBox2->findText("/tmp/ttyOTHER"), listed + 1)
            << c.name;
        EXPECT_EQ(form->SettingsPageWidget->ComboBox2->count(), listed + 2) << c.name;
        EXPECT_EQ(link.events.contains("open /tmp/ttyTRAINING 1200"), c.opened)
            << c.name << ": " << link.events.join(", ").toStdString();
        EXPECT_EQ(form->SettingsPageWidget->ComboBox2->currentText(),
                  c.opened ? "/tmp/ttyTRAINING" : "/dev/vexa-port-a")
            << c.name;
    }
    // Offered again once it is open: no question, nothing reopened.
    dialogs.shown.clear();
    link.events.clear();
    form->offerPorts({"/tmp/ttyTRAINING"});
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join("; ").toStdString();
    EXPECT_TRUE(link.events.isEmpty());
}

TEST_F(SettingsPageTest, OffersThatComeWhileAQuestionStandsAreAskedAfterIt)
{
    start();
    // Two later starts while the first question stands; one offers the
    // same port again.
    dialogs.duringQuestion = [&] {
        form->offerPorts({"/tmp/ttyLATER"});
        form->offerPorts({"/tmp/ttyLATER"});
        form->offerPorts({"/tmp/ttyLAST"});
    };
    dialogs.questionAnswers << false << true << false;
    dialogs.inputAnswers << "Secret";
    form->offerPorts({"/tmp/ttyFIRST"});
    const QStringList questions = dialogs.shown.filter("question: ");
    ASSERT_EQ(questions.size(), 3) << dialogs.shown.join("; ").toStdString();
    EXPECT_TRUE(questions[0].contains("/tmp/ttyFIRST"));
    EXPECT_TRUE(questions[1].contains("/tmp/ttyLATER"));
    EXPECT_TRUE(questions[2].contains("/tmp/ttyLAST"));
    EXPECT_TRUE(link.events.contains("open /tmp/ttyLATER 1200"))
        << link.events.join(", ").toStdString();
    EXPECT_EQ(form->SettingsPageWidget->ComboBox2->currentText(), "/tmp/ttyLATER");
}

TEST_F(SettingsPageTest, AFolderWithoutARememberedPortKeepsItsIndexAndLearnsOnlyWhatIsSaved)
{
    // An older console's folder: the index names port b today. That may not
    // be the device its user chose, so it is not made the remembered choice
    // (at the start or the close) until the operator saves one.
    WriteFile(path(SetingsIniName), SetingsIniBytes({0, 1, 1, 0, 1, 20}));
    start();
    EXPECT_EQ(form->SettingsPageWidget->ComboBox2->currentText(), "/dev/vexa-port-b");
    EXPECT_FALSE(QFile::exists(path("SerialPort.txt")));
    form.reset();
    EXPECT_FALSE(QFile::exists(path("SerialPort.txt")));

    // No settings at all: no port, and the close's Setings.ini (whose word
    // 1 says index 0) does not make the next start open the first port.
    QFile::remove(path(SetingsIniName));
    QFile::remove(path("SerialPort.txt"));
    start();
    EXPECT_EQ(form->SettingsPageWidget->ComboBox2->currentIndex(), -1);
    dialogs.questionAnswers.enqueue(true);
    QCloseEvent close;
    QApplication::sendEvent(form.get(), &close);
    ASSERT_TRUE(close.isAccepted());
    form.reset();
    ASSERT_TRUE(QFile::exists(path(SetingsIniName)));
    link.events.clear();
    form = std::make_unique<TForm1>(options(&link));
    EXPECT_EQ(form->SettingsPageWidget->ComboBox2->currentIndex(), -1);
    EXPECT_FALSE(link.events.join(" ").contains("open")) << link.events.join(" ").toStdString();
}

TEST_F(SettingsPageTest, PortsGivenAtTheStartComeFirstInTheList)
{
    TForm1::Options o = options(&link);
    o.ports = {"/tmp/ttyFIRST", "/dev/vexa-port-b"};
    form = std::make_unique<TForm1>(o);
    ASSERT_GE(form->SettingsPageWidget->ComboBox2->count(), 3);
    EXPECT_EQ(form->SettingsPageWidget->ComboBox2->itemText(0), "/tmp/ttyFIRST");
    EXPECT_EQ(form->SettingsPageWidget->ComboBox2->itemText(1), "/dev/vexa-port-b");
    EXPECT_EQ(form->SettingsPageWidget->ComboBox2->itemText(2), "/dev/vexa-port-a");
    // The saved index 0 of an older folder still names port a, not a port
    // given at the start: that one is only offered.
    EXPECT_EQ(form->SettingsPageWidget->ComboBox2->currentText(), "/dev/vexa-port-a");
    EXPECT_FALSE(QFile::exists(path("SerialPort.txt")));
}

TEST_F(SettingsPageTest, ADoubleClickOnTheCrCellTogglesItAndTypingStillEditsIt)
{
    start();
    enter();
    form->show();
    QTableWidget *g = form->SettingsPageWidget->StringGrid1;
    auto centre = [&](int row, int column) {
        return g->visualRect(g->model()->index(row, column)).center();
    };
    // Mouse events go to what lies under the pointer: an editor opened by
    // the first press takes the second.
    auto under = [&](int row, int column, QPoint &at) -> QWidget * {
        at = centre(row, column);
        QWidget *w = g->viewport()->childAt(at);
        if (!w)
            return g->viewport();
        at = w->mapFrom(g->viewport(), at);
        return w;
    };
    auto doubleClick = [&](int row, int column) {
        QPoint at;
        QTest::mouseClick(under(row, column, at), Qt::LeftButton, {}, at);
        QTest::mouseDClick(under(row, column, at), Qt::LeftButton, {}, at);
        // Whatever editor stands is committed when the operator moves on.
        QTest::mouseClick(under(row + 1, 1, at), Qt::LeftButton, {}, at);
        QCoreApplication::processEvents();
    };
    auto editorAt = [&](int row, int column) -> QLineEdit * {
        QPoint at;
        return qobject_cast<QLineEdit *>(under(row, column, at));
    };
    g->item(1, 3)->setText("");
    doubleClick(1, 3);
    EXPECT_EQ(g->item(1, 3)->text(), "^M");
    doubleClick(1, 3);
    EXPECT_EQ(g->item(1, 3)->text(), "");

    // Typing into the cell still works.
    g->setCurrentCell(2, 3);
    QCoreApplication::processEvents();
    QLineEdit *editor = editorAt(2, 3);
    ASSERT_TRUE(editor);
    editor->selectAll();
    QTest::keyClicks(editor, "^M");
    EXPECT_EQ(editor->text(), "^M");
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(g->item(2, 3)->text(), "^M");
}
