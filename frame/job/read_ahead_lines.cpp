// A data file's lines read, and read by labelsheet's reading, on threads of their own ahead of the job.
#include "frame/job/read_ahead_lines.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Lines handed over at once (a wake-up each), and chunks read ahead at most: memory stays flat.
constexpr size_t kLinesPerChunk = 512;
constexpr size_t kChunksAhead = 16;
// Reading a line as a code costs about as much as taking it from the file: two threads read codes while
// one takes lines.
constexpr int kReadingThreads = 2;

struct Line {
    QString text;
    bool cut = false;
    LineReading reading;
};

struct Chunk {
    std::vector<Line> lines;
    bool end = false;         // the source had no more lines after these
    std::exception_ptr error; // what the source raised after these
    bool read = false;        // every line's reading is made
};

} // namespace

struct ReadAheadLines::Shared {
    LineSource& source;
    const ReadingSymbology& reading;
    std::mutex mutex;
    // Who waits for what: the taking thread for room, the reading threads for lines, the job for codes.
    std::condition_variable room, lines, codes;
    std::deque<std::shared_ptr<Chunk>> chunks; // in order, for the job
    std::deque<std::shared_ptr<Chunk>> toRead; // for the reading threads
    bool stopping = false;
    std::shared_ptr<Chunk> current = std::make_shared<Chunk>(); // the job's, taken line by line
    size_t next = 0;                                            // in current
    bool cut = false;
    std::thread taking;
    std::vector<std::thread> readers;

    Shared(LineSource& s, const ReadingSymbology& r) : source(s), reading(r) {}

    void readCodes(Chunk& chunk) const {
        for (Line& line : chunk.lines)
            line.reading = reading.readAnew(line.text);
    }

    // Takes the source's lines, chunk after chunk; without reading threads it reads their codes too.
    void take() {
        pthread_setname_np(pthread_self(), "data lines");
        for (bool more = true; more;) {
            auto chunk = std::make_shared<Chunk>();
            chunk->lines.reserve(kLinesPerChunk);
            try {
                while (chunk->lines.size() < kLinesPerChunk) {
                    std::optional<QString> line = source.nextLine();
                    if (!line) {
                        chunk->end = true;
                        break;
                    }
                    chunk->lines.push_back({std::move(*line), source.lastLineCut(), {}});
                }
            } catch (...) {
                chunk->error = std::current_exception();
            }
            more = !chunk->end && !chunk->error;
            if (readers.empty()) {
                readCodes(*chunk);
                chunk->read = true;
            }
            std::unique_lock lock(mutex);
            room.wait(lock, [this] { return stopping || chunks.size() < kChunksAhead; });
            if (stopping)
                return;
            // Once given out, the chunk is the reading threads' to mark read.
            const bool read = chunk->read;
            chunks.push_back(chunk);
            if (!read)
                toRead.push_back(chunk);
            lock.unlock();
            if (read)
                codes.notify_one();
            else
                lines.notify_one();
        }
    }

    void readChunks() {
        pthread_setname_np(pthread_self(), "data codes");
        for (;;) {
            std::shared_ptr<Chunk> chunk;
            {
                std::unique_lock lock(mutex);
                lines.wait(lock, [this] { return stopping || !toRead.empty(); });
                if (stopping)
                    return;
                chunk = toRead.front();
                toRead.pop_front();
            }
            readCodes(*chunk);
            {
                const std::lock_guard lock(mutex);
                chunk->read = true;
            }
            codes.notify_one();
        }
    }

    void stop() {
        {
            const std::lock_guard lock(mutex);
            stopping = true;
        }
        room.notify_all();
        lines.notify_all();
        codes.notify_all();
        if (taking.joinable())
            taking.join();
        for (std::thread& t : readers)
            t.join();
        readers.clear();
    }
};

ReadAheadLines::ReadAheadLines(LineSource& lines, const ReadingSymbology& reading)
    : shared_(std::make_unique<Shared>(lines, reading)) {
    Shared& s = *shared_;
    try {
        for (int k = 0; k < kReadingThreads; ++k)
            s.readers.emplace_back([&s] { s.readChunks(); });
    } catch (const std::system_error&) {
        // Those that started read the codes; none: the thread that takes the lines does.
    }
    try {
        s.taking = std::thread([&s] { s.take(); });
    } catch (...) {
        s.stop();
        throw;
    }
}

ReadAheadLines::~ReadAheadLines() {
    shared_->stop();
}

std::optional<QString> ReadAheadLines::nextLine() {
    Shared& s = *shared_;
    while (s.next == s.current->lines.size()) {
        if (s.current->error) {
            s.current->end = true; // the source ended with it
            std::rethrow_exception(std::exchange(s.current->error, nullptr));
        }
        if (s.current->end)
            return std::nullopt;
        std::unique_lock lock(s.mutex);
        s.codes.wait(lock, [&] { return !s.chunks.empty() && s.chunks.front()->read; });
        s.current = std::move(s.chunks.front());
        s.chunks.pop_front();
        s.next = 0;
        lock.unlock();
        s.room.notify_one();
    }
    Line& line = s.current->lines[s.next++];
    s.cut = line.cut;
    s.reading.prime(line.text, std::move(line.reading));
    return std::move(line.text);
}

bool ReadAheadLines::lastLineCut() const {
    return shared_->cut;
}
