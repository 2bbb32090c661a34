// Print's Click: the print job of the main window.
#include "frame/main_window.h"

void quarnelcode::PrintLabels() {}
