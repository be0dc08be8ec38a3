#pragma once
// The telnet client window: sessions to other hosts. The window frame for
// now; its sessions arrive with the telnet work.

#include "common/ui/SecondaryWindow.h"

class TForm4 : public SecondaryWindow
{
    Q_OBJECT
public:
    explicit TForm4(QWidget *mainWindow) : SecondaryWindow("Telnet client diconnected", mainWindow)
    {
    }
};
