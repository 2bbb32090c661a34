// A data file's lines read, and read by labelsheet's reading, on a thread of their own ahead of the job.
#include "frame/job/read_ahead_lines.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Lines handed over at once (a wake-up each), and chunks read ahead at most: memory stays flat.
constexpr size_t kLinesPerChunk = 512;
constexpr size_t kChunksAhead = 8;

struct Line {
    QString text;
    bool cut = false;
    LineReading reading;
};

struct Chunk {
    std::vector<Line> lines;
    bool end = false;         // the source had no more lines after these
    std::exception_ptr error; // what the source raised after these
};

} // namespace

struct ReadAheadLines::Shared {
    LineSource& source;
    const ReadingSymbology& reading;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Chunk> chunks;
    bool stopping = false;
    Chunk current;   // the job's, being taken line by line
    size_t next = 0; // in current
    bool cut = false;
    std::thread thread;

    Shared(LineSource& s, const ReadingSymbology& r) : source(s), reading(r) {}

    void read() {
        pthread_setname_np(pthread_self(), "data lines");
        for (bool more = true; more;) {
            Chunk chunk;
            chunk.lines.reserve(kLinesPerChunk);
            try {
                while (chunk.lines.size() < kLinesPerChunk) {
                    std::optional<QString> line = source.nextLine();
                    if (!line) {
                        chunk.end = true;
                        break;
                    }
                    LineReading r = reading.readAnew(*line);
                    chunk.lines.push_back({std::move(*line), source.lastLineCut(), std::move(r)});
                }
            } catch (...) {
                chunk.error = std::current_exception();
            }
            more = !chunk.end && !chunk.error;
            std::unique_lock lock(mutex);
            changed.wait(lock, [this] { return stopping || chunks.size() < kChunksAhead; });
            if (stopping)
                return;
            chunks.push_back(std::move(chunk));
            changed.notify_all();
        }
    }
};

ReadAheadLines::ReadAheadLines(LineSource& lines, const ReadingSymbology& reading)
    : shared_(std::make_unique<Shared>(lines, reading)) {
    shared_->thread = std::thread([s = shared_.get()] { s->read(); });
}

ReadAheadLines::~ReadAheadLines() {
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->stopping = true;
    }
    shared_->changed.notify_all();
    shared_->thread.join();
}

std::optional<QString> ReadAheadLines::nextLine() {
    Shared& s = *shared_;
    while (s.next == s.current.lines.size()) {
        if (s.current.error) {
            s.current.end = true; // the source ended with it
            std::rethrow_exception(std::exchange(s.current.error, nullptr));
        }
        if (s.current.end)
            return std::nullopt;
        std::unique_lock lock(s.mutex);
        s.changed.wait(lock, [&] { return !s.chunks.empty(); });
        s.current = std::move(s.chunks.front());
        s.chunks.pop_front();
        s.next = 0;
        s.changed.notify_all();
    }
    Line& line = s.current.lines[s.next++];
    s.cut = line.cut;
    s.reading.prime(line.text, std::move(line.reading));
    return std::move(line.text);
}

bool ReadAheadLines::lastLineCut() const {
    return shared_->cut;
}
