#include "viewers/ui/TForm2.h"
#include "viewers/ui/TForm3.h"
