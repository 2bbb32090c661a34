// A long job's progress on standard error: a bar, only for a terminal and only once the job has run a while.
#include "frame/job/job_progress.h"

#include <QByteArray>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <unistd.h>

ProgressBar::ProgressBar(int64_t totalLines) : total_(totalLines), enabled_(::isatty(STDERR_FILENO) == 1) {
    timer_.start();
}

ProgressBar::~ProgressBar() {
    clear();
}

void ProgressBar::update(const BatchSummary& s) {
    if (!enabled_ || (s.linesRead & 255) != 0 || timer_.elapsed() < 700)
        return;
    if (shown_ && timer_.elapsed() - lastDraw_ < 100)
        return;
    lastDraw_ = timer_.elapsed();
    shown_ = true;
    constexpr int kWidth = 30;
    if (total_ > 0) {
        const double part = std::min(1.0, double(s.linesRead) / double(total_));
        const int filled = int(part * kWidth);
        std::fprintf(stderr, "\r[%s%s] %3d%%  %lld labels", QByteArray(filled, '#').constData(),
                     QByteArray(kWidth - filled, ' ').constData(), int(part * 100), (long long)s.labels);
    } else {
        std::fprintf(stderr, "\r%lld lines, %lld labels", (long long)s.linesRead, (long long)s.labels);
    }
    std::fflush(stderr);
}

void ProgressBar::clear() {
    if (shown_)
        std::fprintf(stderr, "\r\033[K");
    shown_ = false;
}

int64_t countLines(const QString& path) {
    if (::isatty(STDERR_FILENO) != 1)
        return 0;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.isSequential())
        return 0;
    int64_t lf = 0, cr = 0;
    QByteArray chunk;
    while (!(chunk = file.read(1 << 20)).isEmpty()) {
        lf += chunk.count('\n');
        cr += chunk.count('\r');
    }
    return std::max(lf, cr) + 1;
}
