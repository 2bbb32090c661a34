// A long job's progress on standard error (pages, labels, labels a second), one line rewritten in place:
// only for a terminal, only once the job has run a second, and erased at its end.
#pragma once

#include "frame/job/job_plan.h"

#include <QElapsedTimer>
#include <QString>
#include <cstdint>

class ProgressBar {
public:
    // `totalLines` 0: unknown, the lines and labels are counted instead of a bar.
    explicit ProgressBar(int64_t totalLines);
    ~ProgressBar();
    void update(const BatchSummary& s);
    void clear();

private:
    int64_t total_;
    bool enabled_;
    bool shown_ = false;
    QElapsedTimer timer_;
    qint64 lastDraw_ = 0;
};

// Line ends in a regular file, for the progress bar's total; 0 when unknown or not worth it.
int64_t countLines(const QString& path);
