#pragma once
// The telnet client window: terminal sessions to hosts named by a dotted
// IPv4 address and a port.
//
// The operator keeps named connections in telnet.ini (edited on the panel
// PsetTelnet, opened with ">>"), picks one from CBconn to connect at once,
// or picks "Quick Connect" to type an address and port. The session's text
// is a SessionView shown by MemoTn; keys typed there go to the host (CP1251
// bytes; Enter as CR, or CR LF with "CR and  LF"), and with "Echo" they are
// also shown as if the host had sent them. The window tells the main window
// when a session is up (telnetConnChanged), which shows its indicator.
//
// The rules live in telnet/core: SessionView (the text and SessionLine),
// TelnetIni (the file), TelnetSession (the socket, the telnet protocol on
// it and its error numbers).
// The handlers below carry the names operators' reports use.

#include "common/ui/SecondaryWindow.h"

#include <QByteArray>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class QPushButton;
class QTableWidget;
class QFrame;
class QKeyEvent;
class Dialogs;
class SessionView;
class SessionTextView;
class TelnetSession;

class TForm4 : public SecondaryWindow
{
    Q_OBJECT
public:
    explicit TForm4(QWidget *mainWindow);
    ~TForm4() override;

    // The folder of telnet.ini (the working folder); by default the current
    // folder. The message boxes: setDialogs.
    void setWorkDir(const QString &dir) { workDir_ = dir; }

    SessionView &session() const { return *view_; }
    TelnetSession &socket() const { return *WStn; }
    QString telnetIniPath() const;

    // The main window's launcher, on a window already maximised.
    void ClearSessionText();

    // Controls, by their names in operators' reports.
    QPushButton *Bconn = nullptr, *Bdisconn = nullptr, *BsetConn = nullptr, *BsetOk = nullptr,
                *BsetClose = nullptr;
    QComboBox *CBconn = nullptr;
    QLabel *Label1 = nullptr, *Label2 = nullptr;
    QLineEdit *Ehost = nullptr, *Eport = nullptr;
    QCheckBox *ChBoxCRLF = nullptr, *ChBoxEcho = nullptr;
    SessionTextView *MemoTn = nullptr;
    QMenu *PopupMenuTn = nullptr;
    QAction *CopytoHost1 = nullptr, *CopyToHostCR = nullptr, *CopytoClipboard1 = nullptr,
            *PastefromClipboard1 = nullptr, *SelectAll1 = nullptr;
    QFrame *PsetTelnet = nullptr;
    QTableWidget *SGset = nullptr;
    TelnetSession *WStn = nullptr;

    // Handlers (public so tests drive them as the controls would).
    void LoadSettings();
    void CBconnSelect();
    void BconnClick();
    void BdisconnClick();
    void WStnSessionConnected(int error);
    void WStnSessionClosed(int error);
    void WStnDataAvailable(const QByteArray &bytes);
    void MemoTnKeyPress(char key);
    void MemoTnEcho(const QByteArray &text);
    void ChBoxEchoClick();
    void ChBoxCRLFClick();
    void BsetConnClick();
    void BsetCloseClick();
    void BsetOkClick();
    void SGsetDblClick();
    void PopupMenuTnPopup();
    void CopytoHost1Click();
    void CopyToHostCRClick();
    void CopytoClipboard1Click();
    void PastefromClipboard1Click();
    void SelectAll1Click();

signals:
    // A session came up (true) or ended (false): the main window shows or
    // hides ImageTelnetConn.
    void telnetConnChanged(bool connected);

protected:
    // Launched on a window already shown maximised: the session text goes.
    void launchedAgain() override;
    void showEvent(QShowEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    void FormCreate();
    void FormResize();
    void setQuickConnectLook(bool editable);
    void sessionEnded();
    void sendToHost(const QByteArray &bytes);
    void keyPressed(QKeyEvent *e);

    std::unique_ptr<SessionView> view_;
    QString workDir_;
};
