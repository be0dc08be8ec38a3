#include "telnet/ui/TForm4.h"
