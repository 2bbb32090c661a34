// A print run composed in batches of whole pages on several threads: the lines are read, filtered and noted
// here, in order; each batch is drawn by an inspection and a front end of its own, and handed to the
// document in page order, so the pages, their bytes and every message are those of one thread.
#pragma once

#include "frame/inspection/layout_defects.h"
#include "frame/printing/page_surface.h"

#include <functional>

// Whether the plan's grid has pages to share out: with no column or row count every label is on page 1.
bool composesInPageBatches(const BatchPlan& plan);

struct PageBatchOptions {
    int threads = 0; // batches composed at once: 0 one per core, 1 here alone
    // Drawn straight on each page before its first label, as no label's marks (a sheet's outlines).
    std::function<void(Printer& page)> onPageStart;
};

// runBatchJob of `plan` with its pages drawn on `document` (a front end that has drawn nothing), judged by
// `inspection` as if it saw every page itself. A failure ends the run after the labels read before it, as
// on one thread; no thread is left behind.
BatchSummary runBatchJobInPageBatches(const BatchPlan& plan, LineSource& lines, PageSurface& document,
                                      LayoutInspection& inspection, const PageBatchOptions& options,
                                      const std::function<void(const LineNote&)>& onNote = {},
                                      const std::function<void(const BatchSummary&)>& onProgress = {});
