#include "telnet/ui/TForm4.h"

#include "common/core/Cp1251.h"
#include "common/core/Dialogs.h"
#include "common/core/TextUtils.h"
#include "telnet/core/SessionView.h"
#include "telnet/core/SocketErrors.h"
#include "telnet/core/TelnetIni.h"
#include "telnet/core/TelnetSession.h"
#include "telnet/ui/SessionTextView.h"
#include "terminal/core/KeyMap.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTableWidget>

namespace
{

// Also the text by which CBconnSelect() tells this item from the saved connections.
const QString QuickConnect = QStringLiteral("Quick Connect");
constexpr int GridColumns = 6;
constexpr int GridSpareRows = 15;
// Pixels, 385 in all, within the grid's width of 408.
constexpr int ColumnWidths[GridColumns] = {20, 112, 113, 57, 43, 40};

} // namespace

TForm4::TForm4(QWidget *mainWindow)
    : SecondaryWindow(QStringLiteral("Telnet client diconnected"), mainWindow),
      view_(std::make_unique<SessionView>())
{
    workDir_ = QDir::currentPath();

    CBconn = new QComboBox(this);
    CBconn->setEditable(false);
    CBconn->setGeometry(8, 6, 150, 22);
    BsetConn = new QPushButton(">>", this);
    BsetConn->setGeometry(162, 6, 26, 22);
    Label1 = new QLabel("Host", this);
    Label1->setGeometry(198, 9, 30, 16);
    Ehost = new QLineEdit(this);
    Ehost->setGeometry(230, 6, 120, 22);
    Label1->setBuddy(Ehost);
    Label2 = new QLabel("Port", this);
    Label2->setGeometry(358, 9, 28, 16);
    Eport = new QLineEdit(this);
    Eport->setGeometry(388, 6, 56, 22);
    Label2->setBuddy(Eport);
    Bconn = new QPushButton("Connect", this);
    Bconn->setGeometry(452, 5, 84, 24);
    Bdisconn = new QPushButton("Disconnect", this);
    Bdisconn->setGeometry(540, 5, 84, 24);
    ChBoxCRLF = new QCheckBox("CR and  LF", this);
    ChBoxCRLF->setGeometry(634, 8, 100, 18);
    ChBoxEcho = new QCheckBox("Echo", this);
    ChBoxEcho->setGeometry(738, 8, 70, 18);

    MemoTn = new SessionTextView(this);
    MemoTn->setSession(view_.get());
    MemoTn->setContextMenuPolicy(Qt::CustomContextMenu);

    PopupMenuTn = new QMenu(this);
    CopytoHost1 = PopupMenuTn->addAction("Copy to Host");
    CopyToHostCR = PopupMenuTn->addAction("Copy to Host and Enter");
    CopytoClipboard1 = PopupMenuTn->addAction("Copy to Clipboard");
    PastefromClipboard1 = PopupMenuTn->addAction("Paste from Clipboard to Host");
    SelectAll1 = PopupMenuTn->addAction("Select All");

    // The connection-list editor.
    PsetTelnet = new QFrame(this);
    PsetTelnet->setFrameStyle(QFrame::Panel | QFrame::Raised);
    PsetTelnet->setAutoFillBackground(true);
    PsetTelnet->setGeometry(168, 72, 420, 352);
    PsetTelnet->hide();
    SGset = new QTableWidget(16, GridColumns, PsetTelnet);
    SGset->horizontalHeader()->hide();
    SGset->verticalHeader()->hide();
    SGset->verticalHeader()->setMinimumSectionSize(18);
    SGset->verticalHeader()->setDefaultSectionSize(18);
    for (int c = 0; c < GridColumns; ++c)
        SGset->setColumnWidth(c, ColumnWidths[c]);
    SGset->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::AnyKeyPressed);
    SGset->setSelectionMode(QAbstractItemView::SingleSelection);
    SGset->setGeometry(6, 26, 408, 290);
    BsetOk = new QPushButton("Save", PsetTelnet);
    BsetOk->setGeometry(330, 322, 84, 24);
    BsetClose = new QPushButton(QStringLiteral("x"), PsetTelnet);
    BsetClose->setGeometry(396, 4, 18, 18);

    WStn = new TelnetSession(this);

    connect(CBconn, &QComboBox::activated, this, [this] { CBconnSelect(); });
    connect(BsetConn, &QPushButton::clicked, this, &TForm4::BsetConnClick);
    connect(Bconn, &QPushButton::clicked, this, &TForm4::BconnClick);
    connect(Bdisconn, &QPushButton::clicked, this, &TForm4::BdisconnClick);
    connect(ChBoxCRLF, &QCheckBox::clicked, this, &TForm4::ChBoxCRLFClick);
    connect(ChBoxEcho, &QCheckBox::clicked, this, &TForm4::ChBoxEchoClick);
    // With "Echo" off the window shows nothing typed: the host may echo.
    WStn->setHostEcho(!ChBoxEcho->isChecked());
    connect(ChBoxEcho, &QCheckBox::toggled, this, [this](bool on) { WStn->setHostEcho(!on); });
    connect(MemoTn, &SessionTextView::keyPressed, this, &TForm4::keyPressed);
    connect(MemoTn, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        PopupMenuTnPopup();
        PopupMenuTn->popup(MemoTn->mapToGlobal(p));
    });
    connect(CopytoHost1, &QAction::triggered, this, &TForm4::CopytoHost1Click);
    connect(CopyToHostCR, &QAction::triggered, this, &TForm4::CopyToHostCRClick);
    connect(CopytoClipboard1, &QAction::triggered, this, &TForm4::CopytoClipboard1Click);
    connect(PastefromClipboard1, &QAction::triggered, this, &TForm4::PastefromClipboard1Click);
    connect(SelectAll1, &QAction::triggered, this, &TForm4::SelectAll1Click);
    connect(BsetOk, &QPushButton::clicked, this, &TForm4::BsetOkClick);
    connect(BsetClose, &QPushButton::clicked, this, &TForm4::BsetCloseClick);
    connect(SGset, &QTableWidget::cellDoubleClicked, this, [this] { SGsetDblClick(); });
    connect(WStn, &TelnetSession::sessionConnected, this, &TForm4::WStnSessionConnected);
    connect(WStn, &TelnetSession::sessionClosed, this, &TForm4::WStnSessionClosed);
    connect(WStn, &TelnetSession::dataAvailable, this, &TForm4::WStnDataAvailable);

    FormCreate();
}

// Defined here because unique_ptr needs the complete SessionView to delete it. view_ is destroyed
// before the child widgets, which go with the base class; MemoTn holds it through a QPointer,
// which is null by then.
TForm4::~TForm4() = default;

QString TForm4::telnetIniPath() const
{
    return QDir(workDir_).filePath(QStringLiteral("telnet.ini"));
}

void TForm4::FormCreate()
{
    setGeometry(1, 1, 800, 600);
    setWindowState(windowState() | Qt::WindowMaximized);
    FormResize();
    const bool up = WStn->connected();
    Bconn->setEnabled(!up);
    Bdisconn->setEnabled(up);
    setQuickConnectLook(false);
    // Header row: the numero sign is byte 0xB9 of the code page.
    const QStringList header{DecodeCp1251(QByteArray(1, char(0xB9))),
                             "Connection Name",
                             "Host Address",
                             "Port",
                             "CR&LF",
                             "Echo"};
    for (int c = 0; c < GridColumns; ++c)
        SGset->setItem(0, c, new QTableWidgetItem(header[c]));
    // The first row and the first column are fixed.
    auto fixItems = [this] {
        for (int r = 0; r < SGset->rowCount(); ++r)
            for (int c = 0; c < GridColumns; ++c) {
                if (r > 0 && c > 0)
                    continue;
                QTableWidgetItem *it = SGset->item(r, c);
                if (!it) {
                    it = new QTableWidgetItem;
                    SGset->setItem(r, c, it);
                }
                // Enabled alone, without the selectable and editable flags, keeps the operator
                // from changing these cells.
                it->setFlags(Qt::ItemIsEnabled);
                it->setBackground(palette().button());
            }
    };
    fixItems();
    // LoadSettings() may enlarge the grid; the new rows need their first cell fixed as well.
    connect(SGset->model(), &QAbstractItemModel::rowsInserted, this, fixItems);
}

void TForm4::FormResize()
{
    // Leaves 6 pixels at the left, right and bottom and 34 on top for the controls: a window of
    // 800 by 600 gives 788 by 560. qMax keeps a very small window from giving a negative size.
    MemoTn->setGeometry(6, 34, qMax(0, width() - 12), qMax(0, height() - 40));
}

void TForm4::resizeEvent(QResizeEvent *e)
{
    SecondaryWindow::resizeEvent(e);
    FormResize();
}

void TForm4::showEvent(QShowEvent *e)
{
    SecondaryWindow::showEvent(e);
    // Spontaneous events come from the window system, for instance on a restore after minimising.
    // Reloading then would put the choice back to Quick Connect and replace a typed address.
    if (!e->spontaneous())
        LoadSettings(); // FormShow: each showing reloads the list
}

void TForm4::closeEvent(QCloseEvent *e)
{
    // FormClose: the session ends with the window; the view starts afresh.
    WStn->close();
    // Comes after close(), which runs sessionEnded() before it returns; the closing line that adds
    // to the text is cleared here too.
    view_->clear();
    SecondaryWindow::closeEvent(e);
}

void TForm4::changeEvent(QEvent *e)
{
    SecondaryWindow::changeEvent(e);
    if (e->type() == QEvent::WindowStateChange && isMinimized())
        lower();
}

void TForm4::launchedAgain()
{
    ClearSessionText();
    setWindowTitle("Telnet client diconnected");
}

void TForm4::ClearSessionText()
{
    view_->clear();
}

// For a saved connection the two fields only display its address. Read-only stops typing, not the
// setText() calls in CBconnSelect().
void TForm4::setQuickConnectLook(bool editable)
{
    for (QLineEdit *e : {Ehost, Eport}) {
        e->setReadOnly(!editable);
        e->setFrame(editable);
    }
}

void TForm4::LoadSettings()
{
    // Starts at 1 to keep the header. The cells are emptied before the file is read, so rows of an
    // earlier load cannot remain if reading fails.
    for (int r = 1; r < SGset->rowCount(); ++r)
        for (int c = 0; c < GridColumns; ++c)
            if (QTableWidgetItem *it = SGset->item(r, c))
                it->setText(QString());
    CBconn->clear();
    bool exists = false;
    QString error;
    const QList<TelnetEntry> rows = LoadTelnetIni(telnetIniPath(), &exists, &error);
    if (!error.isEmpty())
        dialogs().error(error);
    // The grid and CBconn then stay empty, without a Quick Connect item.
    if (!exists || !error.isEmpty())
        return;
    // The header, the entries and the spare rows for new ones: 3 entries give 3 + 1 + 15 = 19
    // rows.
    SGset->setRowCount(int(rows.size()) + 1 + GridSpareRows);
    // An existing item is reused, since a new one would lose the flags and background that
    // FormCreate() gave the first column.
    auto put = [this](int r, int c, const QString &t) {
        QTableWidgetItem *it = SGset->item(r, c);
        if (!it)
            SGset->setItem(r, c, new QTableWidgetItem(t));
        else
            it->setText(t);
    };
    for (int i = 0; i < rows.size(); ++i) {
        const TelnetEntry &e = rows[i];
        const int r = i + 1;
        put(r, 0, QString::number(r));
        put(r, 1, DecodeCp1251(e.name));
        put(r, 2, DecodeCp1251(e.host));
        put(r, 3, DecodeCp1251(e.port));
        put(r, 4, DecodeCp1251(e.crlf));
        put(r, 5, DecodeCp1251(e.echo));
        CBconn->addItem(DecodeCp1251(e.name));
    }
    CBconn->addItem(QuickConnect);
    CBconn->setMaxVisibleItems(CBconn->count());
    // Quick Connect is the last item. Choosing it means that loading the list never dials by
    // itself. CBconnSelect() is called by hand because setCurrentIndex() does not raise activated.
    CBconn->setCurrentIndex(CBconn->count() - 1);
    CBconnSelect();
}

void TForm4::CBconnSelect()
{
    const int index = CBconn->currentIndex();
    if (index < 0)
        return;
    const bool quick = CBconn->currentText() == QuickConnect;
    setQuickConnectLook(quick);
    // Row 0 is the header, so item 0 is row 1. With 3 entries Quick Connect is item 3 and lands on
    // row 4, the first spare row, which is blank after a load and so empties the fields.
    const int row = index + 1;
    auto cell = [this, row](int c) {
        const QTableWidgetItem *it = row < SGset->rowCount() ? SGset->item(row, c) : nullptr;
        return it ? it->text() : QString();
    };
    Ehost->setText(cell(2));
    Eport->setText(cell(3));
    ChBoxCRLF->setChecked(IsTelnetMarkSet(EncodeCp1251(cell(4))));
    ChBoxEcho->setChecked(IsTelnetMarkSet(EncodeCp1251(cell(5))));
    // A saved connection is dialled at once; Quick Connect waits for an address and the Connect
    // button.
    if (!quick)
        BconnClick();
    MemoTn->setFocus();
}

// Dials what the two fields hold. An invalid address or port starts nothing and shows no message;
// only the focus moves.
void TForm4::BconnClick()
{
    const QByteArray host = EncodeCp1251(Ehost->text());
    const QByteArray port = EncodeCp1251(Eport->text());
    // A port that is not a decimal 1..65535 counts as no port.
    if (IsIPv4Address(host) && DecimalPort(port)) {
        // The steps stop at the first refusal. While a session is open, another address is refused
        // by setAddr(), another port by setPort(), and the same pair by connectToHost(), so the
        // values of the open session are not overwritten.
        QString refused = WStn->setAddr(host);
        if (refused.isEmpty())
            refused = WStn->setPort(port);
        if (refused.isEmpty())
            refused = WStn->connectToHost();
        if (!refused.isEmpty()) {
            // The open session goes on.
            dialogs().error(refused);
        } else {
            // Stays off during the attempt; WStnSessionConnected() turns it on again after a
            // failure, sessionEnded() after a close.
            Bconn->setEnabled(false);
        }
    }
    MemoTn->setFocus();
}

void TForm4::BdisconnClick()
{
    WStn->close();
}

void TForm4::WStnSessionConnected(int error)
{
    if (error != 0) {
        dialogs().information("Connecting Error. Socket Error -> " + QString::number(error));
        // A failed attempt has already left the session Closed, in which case this returns at once
        // and no closing line is added to the text.
        WStn->close();
        Bconn->setEnabled(true);
        return;
    }
    Bconn->setEnabled(false);
    Bdisconn->setEnabled(true);
    // Built in CP1251 because view_ takes bytes; the title needs it decoded.
    const QByteArray caption = "Telnet client connected to " + EncodeCp1251(CBconn->currentText()) +
                               " -> " + WStn->addr() + ":" + WStn->port();
    setWindowTitle(DecodeCp1251(caption));
    emit telnetConnChanged(true);
    view_->appendBlock(caption);
}

void TForm4::WStnSessionClosed(int)
{
    // A session that ends with an error (a reset) is just as gone as one
    // the host closed: the window returns to "closed" either way.
    sessionEnded();
}

// Runs for Disconnect, for a close or reset by the host and for closing the window. A close()
// during an attempt comes here as well, so telnetConnChanged(false) can arrive with no true before
// it.
void TForm4::sessionEnded()
{
    Bconn->setEnabled(true);
    Bdisconn->setEnabled(false);
    const QString caption = QStringLiteral("Telnet client diconnected");
    setWindowTitle(caption);
    emit telnetConnChanged(false);
    view_->appendBlock(EncodeCp1251(caption));
}

void TForm4::WStnDataAvailable(const QByteArray &bytes)
{
    view_->showReceived(bytes);
}

// Takes the same path as host data, so control characters in an echo are treated as if the host
// had sent them.
void TForm4::MemoTnEcho(const QByteArray &text)
{
    view_->showReceived(text);
}

void TForm4::keyPressed(QKeyEvent *e)
{
    // Keys that give no character (arrows, function keys) send nothing.
    const QByteArray chars = KeyCharacters(e->key(), e->modifiers(), e->text());
    // One key press may give several bytes; they are passed singly so that MemoTnKeyPress() can
    // recognise a CR.
    for (char c : chars)
        MemoTnKeyPress(c);
}

void TForm4::MemoTnKeyPress(char key)
{
    // Checked before the echo, so a key that cannot be sent is not shown either.
    if (!WStn->connected())
        return;
    const bool echo = ChBoxEcho->isChecked();
    if (echo)
        MemoTnEcho(QByteArray(1, key));
    // Only Enter is widened to CR LF; the echo above has shown a bare CR in both cases.
    if (key == '\r' && ChBoxCRLF->isChecked())
        WStn->send("\r\n");
    else
        WStn->send(QByteArray(1, key));
    // The echo alone does not tell view_ that the CR was typed here, so that is reported
    // separately, after the send.
    if (key == '\r' && echo)
        view_->enterTyped();
}

// The box is read at the moment of sending, so there is nothing to store; the focus goes back so
// that typing reaches the host.
void TForm4::ChBoxEchoClick()
{
    MemoTn->setFocus();
}

void TForm4::ChBoxCRLFClick()
{
    MemoTn->setFocus();
}

void TForm4::BsetConnClick()
{
    PsetTelnet->move(168, 72);
    PsetTelnet->show();
    // MemoTn is a sibling that covers the same area, so the panel has to be brought above it.
    PsetTelnet->raise();
}

// Saves nothing. The edits remain in the grid, where CBconnSelect() reads them, until
// LoadSettings() refills it.
void TForm4::BsetCloseClick()
{
    PsetTelnet->hide();
}

void TForm4::BsetOkClick()
{
    QList<TelnetEntry> rows;
    auto cell = [this](int r, int c) {
        const QTableWidgetItem *it = SGset->item(r, c);
        return it ? EncodeCp1251(it->text()) : QByteArray();
    };
    // The blank spare rows are handed over as well. Column 0 is left out because LoadSettings()
    // numbers the rows afresh.
    for (int r = 1; r < SGset->rowCount(); ++r)
        rows << TelnetEntry{cell(r, 1), cell(r, 2), cell(r, 3), cell(r, 4), cell(r, 5)};
    const QString error = SaveTelnetIni(telnetIniPath(), rows);
    if (!error.isEmpty()) {
        // The panel stays open so the row can be put right.
        dialogs().error(error);
        return;
    }
    PsetTelnet->hide();
    // Brings CBconn into step with the saved rows and restores the spare ones. The choice returns
    // to Quick Connect, which does not dial, so an open session goes on.
    LoadSettings();
}

void TForm4::SGsetDblClick()
{
    const int r = SGset->currentRow(), c = SGset->currentColumn();
    // Only the CR&LF and Echo columns hold marks that a double click flips; the header row is left
    // alone.
    if (r < 1 || (c != 4 && c != 5))
        return;
    QTableWidgetItem *it = SGset->item(r, c);
    // A spare cell that was never filled has no item yet.
    if (!it) {
        it = new QTableWidgetItem;
        SGset->setItem(r, c, it);
    }
    it->setText(DecodeCp1251(ToggledTelnetMark(EncodeCp1251(it->text()))));
}

void TForm4::PopupMenuTnPopup()
{
    const bool selected = MemoTn->hasSelection();
    CopytoHost1->setEnabled(selected);
    CopyToHostCR->setEnabled(selected);
    CopytoClipboard1->setEnabled(selected);
    const QMimeData *mime = QApplication::clipboard()->mimeData();
    // Depends on the clipboard alone, not on the connection; PastefromClipboard1Click() checks
    // that itself.
    PastefromClipboard1->setEnabled(mime && mime->hasText());
}

void TForm4::CopytoHost1Click()
{
    if (!WStn->connected())
        return;
    const QByteArray text = MemoTn->selectedBytes();
    if (ChBoxEcho->isChecked())
        MemoTnEcho(text);
    // selectedBytes() joins lines with CR LF, and they go out like that whatever ChBoxCRLF says.
    // No Enter is added after the last line.
    WStn->send(text);
}

void TForm4::CopyToHostCRClick()
{
    if (!WStn->connected())
        return;
    const QByteArray text = MemoTn->selectedBytes();
    if (ChBoxEcho->isChecked()) {
        // The echo gets a bare CR even when CR LF is sent below, as with a typed Enter.
        MemoTnEcho(text + '\r');
        view_->stepSessionLine();
    }
    WStn->send(text + (ChBoxCRLF->isChecked() ? "\r\n" : "\r"));
}

void TForm4::CopytoClipboard1Click()
{
    QApplication::clipboard()->setText(DecodeCp1251(MemoTn->selectedBytes()));
}

void TForm4::PastefromClipboard1Click()
{
    if (!WStn->connected()) {
        // Unlike the two copy commands, which return silently without a session, this one tells
        // the operator.
        dialogs().error(QString("Paste from Clipboard to Host: Socket is not connected. "
                                "Socket Error -> %1")
                            .arg(SocketErrors::NotConnected));
        return;
    }
    const QByteArray text = EncodeCp1251(QApplication::clipboard()->text());
    if (ChBoxEcho->isChecked())
        MemoTnEcho(text);
    // Sent as one block, so ChBoxCRLF has no effect on line ends inside the pasted text.
    WStn->send(text);
}

void TForm4::SelectAll1Click()
{
    MemoTn->selectAll();
}
