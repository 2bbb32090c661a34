// labelsheet's own PDF surface: the front end's pages written straight as PDF, page streams compressed on
// several threads, the fonts embedded as subsets.
#pragma once

#include "frame/printing/page_surface.h"

#include <QPageSize>
#include <functional>

class QIODevice;

// Limits the writer keeps, and where tests reach them without their cost; the defaults are the real ones.
struct PdfWriterLimits {
    // The cross-reference stream gives every offset in five bytes: no byte of the file may lie beyond this
    // (2^40 - 1, about 1.1 TB).
    qint64 maxFileBytes = 1'099'511'627'775;
    // Called with k = 0, 1, ... before compression thread k starts, and in that thread as it starts; each
    // may throw as a thread that the system refuses, or a worker out of memory, does.
    std::function<void(int)> beforeThreadStart, onWorkerStart;
};

// One document on a sink the caller opened for writing and keeps: the document begins at the first box or
// text and is completed by finish(); abort() stops it (the caller discards what was written); a surface that
// drew nothing writes nothing. The full page, 200 device units a millimetre. The output does not depend on
// the number of threads.
class PdfPrinter final : public PageSurface {
public:
    // `threads`: page streams compressed at once, 0 for one per core. dotGridDpi > 0 (labelsheet --snap-dpi)
    // makes the device units a whole multiple of that resolution's dots, so every dot edge is exact.
    PdfPrinter(QIODevice& sink, const QPageSize& pageSize, int threads = 0, double dotGridDpi = 0,
               const PdfWriterLimits& limits = {});
};
