// labelsheet's plan: the command line's options made the settings and job the matching program prints with.
#pragma once

#include "apps/labelsheet/batch_options.h"
#include "frame/job/job_plan.h"

// The settings, as the matching program would have them: its defaults, then the settings file's line
// (lintra's eight values for code39, quarnel's seven for gtin13), then the command line's single fields.
// --snap-dpi printer is resolved by the caller into options.snapDpi before this.
BatchPlan makeBatchPlan(const BatchOptions& options, const std::optional<QByteArray>& settingsFile);
