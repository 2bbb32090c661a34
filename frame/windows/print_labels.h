// The window programs' print job: the printer choice, then one label per accepted line on that printer.
#pragma once

#include "frame/job/label_state.h"
#include "frame/settings/app_profile.h"
#include "frame/windows/common_dialog.h"

#include <QString>

// Shows the printer dialog with CancelError set; true when the user confirmed a printer. Cancel and every
// failure of the dialog give false, without a message.
bool SelezionaStampante(CommonDialog& dialog);

// Checks the layout of the data file in the settings' grid and asks before printing a faulty one; asks for a
// printer on `dialog`, then prints the data file at `dataPath` with the profile's symbology and
// renderer into the grid of Module1::Settings, the cursor and label values in `labels`. False when the user
// cancelled at the layout check or the printer choice (nothing printed); true when the job ran. The program's end completes the
// document (finishDocument), or the dialog's end if that comes first. Errors pass to the caller.
bool PrintLabels(CommonDialog& dialog, const QString& dataPath, const AppProfile& profile,
                 LabelState& labels);
