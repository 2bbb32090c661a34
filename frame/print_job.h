// The print job's loop and label grid, shared by the windows and the batch tool.
#pragma once

#include "frame/label_state.h"
#include "frame/line_source.h"
#include "frame/printer.h"
#include "frame/settings.h"
#include "frame/symbology.h"

// Walks the lines: filter, grid step, composition, HorizontalSpace. Errors pass to the caller.
void RunLabelJob(LineSource& lines, const Symbology& symbology, RendererVariant renderer,
                 const Module1::SettingsRecord& settings, LabelState& state, Printer& printer);
