// labelsheet's printer profiles: --save-profile, --show-profile, and a queue's profile under a run's options.
#pragma once

#include "apps/labelsheet/batch_options.h"
#include "frame/settings/printer_profile.h"

#include <optional>

// --save-profile and --show-profile: the exit status (0, or 1 with the message on standard error).
int runProfileCommand(ParsedCommandLine::Action action, const BatchOptions& options);

// The profile a run on options.printerName applies (nothing without --printer, with --no-profile, or when
// the queue has none); `options` gets its values where the command line gave none. Throws
// PrinterProfileError for a profile that cannot be read.
std::optional<PrinterProfile> applyPrinterProfile(BatchOptions& options);
