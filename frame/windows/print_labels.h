// The printer choice of the print job.
#pragma once

#include "frame/windows/common_dialog.h"

// Shows the printer dialog with CancelError set; true when the user confirmed a printer. Cancel and every
// failure of the dialog give false, without a message.
bool SelezionaStampante(CommonDialog& dialog);
