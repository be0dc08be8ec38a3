#pragma once
// The archive viewer window: opens the capture file of a day or the log of
// a month. The window frame for now; its viewer arrives with the archive work.

#include "common/ui/SecondaryWindow.h"

class TForm2 : public SecondaryWindow
{
    Q_OBJECT
public:
    explicit TForm2(QWidget *mainWindow) : SecondaryWindow("Archive", mainWindow) {}
};
