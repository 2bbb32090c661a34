// A print run composed in batches of whole pages on several threads, handed over in page order.
#include "frame/inspection/parallel_pages.h"

#include "frame/core/usable_cores.h"
#include "frame/printing/page_batches.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <pthread.h>
#include <system_error>
#include <thread>

namespace {

// Labels a batch holds at most, in whole pages (one page at least): a batch's fonts, inspection and front
// end are made anew, which costs about as much as composing a dozen labels.
constexpr int64_t kLabelsPerBatch = 256;

struct Batch {
    int64_t firstPage = 0;
    bool first = false; // holds label 1: the start cells come before it
    std::vector<std::pair<int64_t, QString>> labels;
    bool ahead = false; // given to a worker
    bool done = false;  // by the worker; guarded by the composer's mutex
    PageBatches::Composed composed;
    std::unique_ptr<LayoutInspection> part;
    std::exception_ptr error;
};

// On one thread everything happens here, batch after batch. With workers, this thread reads and gives out
// batches, the workers compose them, and a thread of its own hands them to the document in page order
// (composing there those that must be composed directly), so that reading never waits for the writing.
class Composer {
public:
    Composer(const BatchPlan& plan, PageSurface& document, LayoutInspection& inspection,
             const PageBatchOptions& options)
        : plan_(plan), inspection_(inspection), options_(options), batches_(document),
          drawn_(inspection.part(&document, 1)) {
        const int64_t perPage = int64_t(plan.settings.LabelsPerRow) * plan.settings.TotalRows;
        pagesPerBatch_ = std::max<int64_t>(1, kLabelsPerBatch / std::max<int64_t>(1, perPage));
        wanted_ = options.threads > 0 ? options.threads : usableCores();
        // A thread the system refuses leaves the work to those already running, or to this one: the pages
        // do not depend on their number. The workers start with the first batch they can take.
        if (wanted_ > 1) {
            try {
                handing_ = std::thread([this] { handOverAll(); });
            } catch (const std::system_error&) {
            }
        }
    }
    ~Composer() { stop(); }

    void add(int64_t labelNumber, const QString& text) {
        const int64_t page = labelCell(plan_.settings, plan_.job.startCells + labelNumber).page;
        if (!current_ || page >= current_->firstPage + pagesPerBatch_) {
            dispatch();
            current_ = std::make_shared<Batch>();
            current_->firstPage = page;
            current_->first = labelNumber == 1;
        }
        current_->labels.emplace_back(labelNumber, text);
    }

    // Every batch composed and handed over, in page order; what the pages showed goes to the inspection.
    void finish() {
        dispatch();
        if (handing_.joinable()) {
            {
                const std::lock_guard lock(mutex_);
                allGiven_ = true;
            }
            handOverWake_.notify_one();
            handing_.join();
        } else if (!error_) {
            handOverGiven();
        }
        stop();
        if (error_)
            std::rethrow_exception(error_);
        inspection_.merge(*drawn_);
    }

    void stop() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
            queue_.clear();
        }
        workWake_.notify_all();
        handOverWake_.notify_all();
        roomWake_.notify_all();
        if (handing_.joinable())
            handing_.join();
        for (std::thread& t : workers_)
            t.join();
        workers_.clear();
    }

private:
    void compose(Batch& batch, bool direct) {
        batch.error = nullptr;
        std::unique_ptr<BatchFrontEnd> frontEnd = batches_.frontEnd(int(batch.firstPage), direct);
        batch.part = inspection_.part(frontEnd.get(), batch.firstPage);
        try {
            JobOptions job = plan_.job;
            job.onLine = {};
            job.onNotes = {};
            job.composeElsewhere = {};
            if (options_.onPageStart)
                job.onLabel = [&, inner = std::move(job.onLabel),
                               outlined = int64_t(0)](int64_t labelNumber, const LabelGrid& grid) mutable {
                    const int64_t page = labelCell(plan_.settings, plan_.job.startCells + labelNumber).page;
                    if (page != outlined) {
                        options_.onPageStart(*frontEnd);
                        outlined = page;
                    }
                    if (inner)
                        inner(labelNumber, grid);
                };
            job = batch.part->hooked(std::move(job));
            LabelState state;
            LabelPlacer placer(*plan_.symbology, plan_.renderer, plan_.settings, state, batch.part->surface(),
                               job);
            if (batch.first)
                placer.skipStartCells();
            for (const auto& [labelNumber, text] : batch.labels)
                placer.place(text, labelNumber);
            frontEnd->finish();
        } catch (...) {
            batch.error = std::current_exception();
        }
        batch.composed = PageBatches::take(std::move(frontEnd));
    }

    void dispatch() {
        if (!current_)
            return;
        std::shared_ptr<Batch> batch = std::move(current_);
        if (handing_.joinable()) {
            std::unique_lock lock(mutex_);
            // Until the document has begun, a batch composed ahead would only meet what it does not know:
            // the first is composed directly, and the next wait for it.
            roomWake_.wait(lock, [&] { return error_ || warm_ || inFlight_.empty(); });
            if (warm_ && !workersStarted_) {
                lock.unlock();
                startWorkers();
                lock.lock();
            }
            // Pages in flight are bounded: the reading waits for the hand-over.
            roomWake_.wait(lock, [&] { return error_ || inFlight_.size() < size_t(wanted_) * 2; });
            if (error_)
                std::rethrow_exception(error_);
            const bool ahead = warm_ && !workers_.empty();
            if (ahead) {
                batch->ahead = true;
                queue_.push_back(batch);
            }
            inFlight_.push_back(std::move(batch));
            lock.unlock();
            // Each wakes one thread: waking every worker for each batch cost the reading more than the rest.
            if (ahead)
                workWake_.notify_one();
            handOverWake_.notify_one();
            return;
        }
        if (error_)
            return;
        inFlight_.push_back(std::move(batch));
        handOverGiven();
    }

    void startWorkers() {
        workersStarted_ = true;
        try {
            workers_.reserve(size_t(wanted_));
            for (int k = 0; k < wanted_; ++k)
                workers_.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
        }
    }

    // On one thread: hands over the batches given out so far, composing each here.
    void handOverGiven() {
        while (!inFlight_.empty()) {
            const std::shared_ptr<Batch> batch = inFlight_.front();
            inFlight_.pop_front();
            try {
                handOver(*batch);
            } catch (...) {
                error_ = std::current_exception();
                inFlight_.clear();
                std::rethrow_exception(error_);
            }
        }
    }

    // The hand-over thread: each batch in page order once it is composed, or composed here when it was not
    // given out; the first failure ends it.
    void handOverAll() {
        pthread_setname_np(pthread_self(), "label hand-over");
        for (;;) {
            std::shared_ptr<Batch> batch;
            {
                std::unique_lock lock(mutex_);
                handOverWake_.wait(lock, [&] {
                    return stopping_ ||
                           (!inFlight_.empty() && (!inFlight_.front()->ahead || inFlight_.front()->done)) ||
                           (allGiven_ && inFlight_.empty());
                });
                if (stopping_ || inFlight_.empty())
                    return;
                batch = inFlight_.front();
            }
            std::exception_ptr error;
            try {
                handOver(*batch);
            } catch (...) {
                error = std::current_exception();
            }
            {
                const std::lock_guard lock(mutex_);
                inFlight_.pop_front();
                warm_ = batches_.warm();
                if (error) {
                    error_ = error;
                    stopping_ = true;
                    queue_.clear();
                }
            }
            roomWake_.notify_one();
            if (error) {
                workWake_.notify_all();
                return;
            }
        }
    }

    void handOver(Batch& batch) {
        if (!batch.ahead || batches_.mustRecompose(batch.composed)) {
            batch.part.reset();
            batch.composed = {};
            compose(batch, true);
        }
        // The pages before a failure go first, as they would have on one thread.
        batches_.handOver(batch.composed);
        if (batch.error)
            std::rethrow_exception(batch.error);
        drawn_->merge(*batch.part);
        batch.part.reset();
        batch.labels = {};
    }

    void work() {
        pthread_setname_np(pthread_self(), "label pages");
        for (;;) {
            std::shared_ptr<Batch> batch;
            {
                std::unique_lock lock(mutex_);
                workWake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
                if (stopping_)
                    return;
                batch = queue_.front();
                queue_.pop_front();
            }
            compose(*batch, false);
            {
                const std::lock_guard lock(mutex_);
                batch->done = true;
            }
            handOverWake_.notify_one();
        }
    }

    const BatchPlan& plan_;
    LayoutInspection& inspection_;
    const PageBatchOptions& options_;
    PageBatches batches_;
    std::unique_ptr<LayoutInspection> drawn_; // what the pages showed, merged in page order
    int64_t pagesPerBatch_ = 1;
    std::shared_ptr<Batch> current_; // being filled by the reading

    int wanted_ = 1;
    bool workersStarted_ = false;
    std::vector<std::thread> workers_; // the reading thread's: started and joined there
    std::thread handing_;
    std::mutex mutex_;
    // Who waits for what: the workers for batches, the hand-over thread for the next in page order, the
    // reading for room.
    std::condition_variable workWake_, handOverWake_, roomWake_;
    std::deque<std::shared_ptr<Batch>> queue_;    // for the workers
    std::deque<std::shared_ptr<Batch>> inFlight_; // in page order, until handed over
    bool warm_ = false;                           // batches may be composed ahead
    bool allGiven_ = false;                       // the reading has given out its last batch
    bool stopping_ = false;
    std::exception_ptr error_; // the first failure of a batch, in page order
};

} // namespace

bool composesInPageBatches(const BatchPlan& plan) {
    return plan.settings.LabelsPerRow >= 1 && plan.settings.TotalRows >= 1;
}

BatchSummary runBatchJobInPageBatches(const BatchPlan& plan, LineSource& lines, PageSurface& document,
                                      LayoutInspection& inspection, const PageBatchOptions& options,
                                      const std::function<void(const LineNote&)>& onNote,
                                      const std::function<void(const BatchSummary&)>& onProgress) {
    Composer composer(plan, document, inspection, options);
    BatchPlan reading = plan;
    reading.job = inspection.hooked(plan.job);
    reading.job.composeElsewhere = [&](int64_t labelNumber, const QString& text) {
        composer.add(labelNumber, text);
    };
    BatchSummary summary;
    try {
        summary = runBatchJob(reading, lines, document, onNote, onProgress);
    } catch (...) {
        // The labels read before the failure are composed first: a failure among them is the one a single
        // thread meets first.
        const std::exception_ptr failure = std::current_exception();
        composer.finish();
        std::rethrow_exception(failure);
    }
    composer.finish();
    return summary;
}
