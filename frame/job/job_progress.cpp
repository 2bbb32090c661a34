// A long job's progress on standard error (pages, labels, labels a second), one line rewritten in place:
// only for a terminal, only once the job has run a second, and erased at its end.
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
    // A run shorter than a second shows nothing; a pipe or a file never gets the line.
    if (!enabled_ || (s.linesRead & 255) != 0 || timer_.elapsed() < 1000)
        return;
    if (shown_ && timer_.elapsed() - lastDraw_ < 100)
        return;
    lastDraw_ = timer_.elapsed();
    shown_ = true;
    const long long perSecond = (long long)(double(s.labels) * 1000.0 / double(std::max<qint64>(1, lastDraw_)));
    const QByteArray counts = QByteArray::number((long long)s.pages) + " pages, " +
                              QByteArray::number((long long)s.labels) + " labels, " +
                              QByteArray::number(perSecond) + " labels a second";
    constexpr int kWidth = 30;
    if (total_ > 0) {
        const double part = std::min(1.0, double(s.linesRead) / double(total_));
        const int filled = int(part * kWidth);
        std::fprintf(stderr, "\r[%s%s] %3d%%  %s\033[K", QByteArray(filled, '#').constData(),
                     QByteArray(kWidth - filled, ' ').constData(), int(part * 100), counts.constData());
    } else {
        std::fprintf(stderr, "\r%s\033[K", counts.constData());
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
