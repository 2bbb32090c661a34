// Pages of one surface's document composed batch by batch by front ends of their own, on several threads,
// and handed to the document in page order: the same pages, faces and bar shapes, numbered alike, as when
// the document's own front end draws them all.
#pragma once

#include "frame/printing/page_surface.h"

#include <exception>
#include <memory>
#include <mutex>
#include <vector>

class BatchBackEnd;

// A front end that composes the pages of one batch; they wait in it until handed over.
class BatchFrontEnd final : public PageSurface {
public:
    ~BatchFrontEnd() override;

private:
    friend class PageBatches;
    BatchFrontEnd(std::unique_ptr<BatchBackEnd> backEnd, int firstPage, std::vector<QString> faceKeys,
                  std::vector<bool> faceAccepted);
    BatchBackEnd* backEnd_;
};

class PageBatches {
public:
    // `document`: a front end that has drawn nothing itself; from now on its pages come from here.
    explicit PageBatches(PageSurface& document);
    ~PageBatches();
    PageBatches(const PageBatches&) = delete;
    PageBatches& operator=(const PageBatches&) = delete;

    // A front end for the batch that begins at the document's page `firstPage`. `direct`: made on the
    // document's thread once every page before the batch has been handed over, it asks the document's back
    // end itself. Otherwise (any thread) it answers from what the document knew when it was made, and stops
    // at anything the document has not met yet (a face, a glyph, a bar shape): such a batch is composed
    // again, directly, at its turn.
    std::unique_ptr<BatchFrontEnd> frontEnd(int firstPage, bool direct);
    // Whether the document knows enough for batches composed ahead to be worth it.
    bool warm() const;
    // What a front end composed: the pages it finished (all of them once finish() was called). Taken on
    // the thread that composed, which the front end's fonts belong to.
    struct Composed {
        std::vector<std::unique_ptr<DisplayList>> pages;
        bool direct = false;
        bool stopped = false; // it met something the document did not know
        int64_t shapings = 0; // of the document, when it was made
    };
    static Composed take(std::unique_ptr<BatchFrontEnd> frontEnd);
    // Whether a batch composed ahead must be composed again directly: it met something new, or what it was
    // told may have changed since.
    bool mustRecompose(const Composed& composed) const;
    // The pages, after every page before them; on the document's thread.
    void handOver(Composed& composed);

    struct Known;

private:
    void publish();

    PageSurface& document_;
    std::unique_ptr<Known> master_; // the document's thread only
    mutable std::mutex mutex_;
    std::shared_ptr<const Known> published_; // what front ends composing ahead answer from
    int handedOver_ = 0;
};
