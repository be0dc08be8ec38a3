// The main window's part in remote access and NMS forwarding: it builds the
// server and the link on the settings page's fields, hands them every chunk
// from the exchange (remote user first, then the NMS link), shows the remote
// user in status panel 8 and offers "Disconnect Remote user" on the status
// bar's context menu. The rules live in src/remote/core.

#include "common/core/Cp1251.h"
#include "remote/core/NmsLink.h"
#include "remote/core/OutputBatcher.h"
#include "remote/core/RemoteServer.h"
#include "remote/core/RemoteTexts.h"
#include "terminal/core/QueuedBoxes.h"
#include "terminal/core/ReceivePath.h"
#include "terminal/core/SerialLink.h"
#include "terminal/ui/TForm1.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>

void TForm1::wireRemote()
{
    auto text = [](QLineEdit *e) { return [e] { return EncodeCp1251(e->text()); }; };
    remote_ = std::make_unique<RemoteServer>(
        RemoteServer::Settings{[this] { return CBoxEnDi->isChecked(); }, text(EipAddRA),
                               text(EportRA), text(EpassRA), text(EpassRAviewer)},
        RemoteServer::Hooks{[this](const QByteArray &b) { SendToPort(b); },
                            [this] { return link_->pendingBytes(); }},
        *clock_, *boxes_);
    // Their boxes wait for the event loop: a box inside the start-up would
    // let the exchange's output flow before both are configured.
    nms_ = std::make_unique<NmsLink>(
        NmsLink::Settings{[this] { return CBoxTrap->isChecked(); }, text(EipTrap), text(EportTrap),
                          folders_.trees + QStringLiteral("/nms-backlog.tmp")},
        *clock_, *boxes_);
    // Lines sent again after a connection ended, and lockouts, are facts
    // for the record.
    auto record = [this](const QString &line) {
        const QString err = capture_->writeLog(line.toUtf8());
        if (!err.isEmpty())
            boxes_->post(err);
        showStatusNote(line);
    };
    connect(nms_.get(), &NmsLink::report, this, record);
    connect(remote_.get(), &RemoteServer::report, this, record);
    // The chunks from the serial line go to the remote user and then to the
    // NMS link together: a read at a time, or during a flood a batch at a
    // time. Nothing can come between the chunks of one read, so this is the
    // same as handing over each chunk, at a fraction of the cost.
    toRemote_ = std::make_unique<OutputBatcher>([this](const QByteArray &bytes) {
        remote_->PbxOutput(bytes);
        nms_->PbxOutput(bytes);
    });
    // Nothing is gathered while neither would take it: the receive path runs
    // per chunk.
    rx_->remoteUser = [this](const QByteArray &chunk) {
        if (remote_->wantsOutput() || nms_->wantsOutput())
            toRemote_->add(chunk);
    };
    connect(link_, &SerialLink::burstEnded, toRemote_.get(), &OutputBatcher::readEnded);

    connect(remote_.get(), &RemoteServer::panel8Changed, this,
            [this](const QString &t) { setPanel(8, t); });

    PopupMenu2 = new QMenu(this);
    DisconnRAuser = PopupMenu2->addAction(RemoteTexts::DisconnectMenuItem);
    connect(DisconnRAuser, &QAction::triggered, this, [this] { remote_->DisconnRAuserClick(); });
    StatusBar1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(StatusBar1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { PopupMenu2Popup(StatusBar1->mapToGlobal(p)); });
}

void TForm1::PopupMenu2Popup(const QPoint &globalPos)
{
    DisconnRAuser->setEnabled(remote_->PopupMenu2Popup());
    PopupMenu2->popup(globalPos);
}

void TForm1::startRemote()
{
    remote_->start();
    nms_->start();
}

void TForm1::closeRemote()
{
    // What the exchange sent last still reaches the user and the NMS link,
    // then both close.
    toRemote_->flush();
    remote_->closeAll();
    nms_->close();
}
