// labelsheet's own PDF surface: the front end's pages written straight as PDF, page streams compressed on
// several threads, the fonts embedded as subsets.
#pragma once

#include "frame/printing/page_surface.h"

#include <QPageSize>

class QIODevice;

// One document on a sink the caller opened for writing and keeps: the document begins at the first box or
// text and is completed by finish(); abort() stops it (the caller discards what was written); a surface that
// drew nothing writes nothing. The full page, 200 device units a millimetre. The output does not depend on
// the number of threads.
class PdfPrinter final : public PageSurface {
public:
    // `threads`: page streams compressed at once, 0 for one per core. dotGridDpi > 0 (labelsheet --snap-dpi)
    // makes the device units a whole multiple of that resolution's dots, so every dot edge is exact.
    PdfPrinter(QIODevice& sink, const QPageSize& pageSize, int threads = 0, int dotGridDpi = 0);
};
