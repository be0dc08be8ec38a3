#pragma once
// The documentation viewer window: the exchange's reference texts. The
// window frame for now; its browser arrives with the documentation work.

#include "common/ui/SecondaryWindow.h"

class TForm3 : public SecondaryWindow
{
    Q_OBJECT
public:
    explicit TForm3(QWidget *mainWindow) : SecondaryWindow("Documentation", mainWindow) {}
};
