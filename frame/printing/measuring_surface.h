// A front end that draws nowhere: what every output would lay out, for inspecting a sheet without printing.
#pragma once

#include "frame/printing/page_surface.h"

#include <memory>

// A full page of `widthMm` x `heightMm` laid out as labelsheet's PDF lays it out; pages are dropped as they
// end, so memory stays flat.
std::unique_ptr<PageSurface> measuringSurface(float widthMm, float heightMm);
