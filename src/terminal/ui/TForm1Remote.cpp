// The main window's part in remote access and NMS forwarding: status panel
// 8 shows the remote user, and the status bar's context menu offers
// "Disconnect Remote user". The server, the link and the fan-out to them
// are the console core's.

#include "console/core/ConsoleCore.h"
#include "remote/core/RemoteServer.h"
#include "remote/core/RemoteTexts.h"
#include "terminal/ui/TForm1.h"

#include <QMenu>

void TForm1::connectRemote()
{
    RemoteServer &remote = core_->remoteServer();
    PopupMenu2 = new QMenu(this);
    DisconnRAuser = PopupMenu2->addAction(RemoteTexts::DisconnectMenuItem);
    connect(DisconnRAuser, &QAction::triggered, &remote, &RemoteServer::DisconnRAuserClick);
    StatusBar1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(StatusBar1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { PopupMenu2Popup(StatusBar1->mapToGlobal(p)); });
}

void TForm1::PopupMenu2Popup(const QPoint &globalPos)
{
    DisconnRAuser->setEnabled(core_->remoteServer().PopupMenu2Popup());
    PopupMenu2->popup(globalPos);
}
