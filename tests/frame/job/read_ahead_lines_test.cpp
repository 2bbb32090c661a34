// Lines read ahead on a thread of their own: the same lines in the same order, each read once, and the
// source's error where it came.
#include "frame/core/errors.h"
#include "frame/job/read_ahead_lines.h"
#include "support/fixed_width_symbology.h"

#include <atomic>
#include <gtest/gtest.h>

namespace {

// Lines "1", "2", ... and then, after `count` of them, the end or a read error.
class CountedLines final : public LineSource {
public:
    CountedLines(int count, bool failsAtEnd) : count_(count), failsAtEnd_(failsAtEnd) {}
    std::optional<QString> nextLine() override {
        if (next_ == count_) {
            if (failsAtEnd_)
                throw RuntimeError::pathFileAccess(QStringLiteral("codes.txt"), QStringLiteral("I/O error"));
            return std::nullopt;
        }
        ++next_;
        return QString::number(next_);
    }
    // Every 7th line as if it had been too long.
    bool lastLineCut() const override { return next_ % 7 == 0; }

private:
    int count_, next_ = 0;
    bool failsAtEnd_;
};

} // namespace

TEST(ReadAheadLines, TheSourcesLinesInOrderEachReadOnceAndItsErrorWhereItCame) {
    const FixedWidthSymbology drawing;
    // Fewer lines than one hand-over, several, and many more than are read ahead at most.
    for (const int count : {0, 1, 511, 512, 513, 20000}) {
        for (const bool fails : {false, true}) {
            SCOPED_TRACE(
                QStringLiteral("%1 lines%2").arg(count).arg(fails ? ", then an error" : "").toStdString());
            std::atomic<int> reads = 0;
            const ReadingSymbology reading(
                [&](const QString& line) {
                    ++reads;
                    LineReading r;
                    r.text = QStringLiteral("text of ") + line;
                    return r;
                },
                drawing);
            CountedLines source(count, fails);
            ReadAheadLines ahead(source, reading);
            int n = 0;
            QString failure;
            try {
                while (const std::optional<QString> line = ahead.nextLine()) {
                    ++n;
                    ASSERT_EQ(*line, QString::number(n));
                    EXPECT_EQ(ahead.lastLineCut(), n % 7 == 0);
                    // The job's questions take the reading made ahead.
                    EXPECT_EQ(reading.filterLine(*line), QStringLiteral("text of ") + *line);
                }
            } catch (const RuntimeError& e) {
                failure = e.description();
            }
            EXPECT_EQ(n, count);
            EXPECT_EQ(reads, count);
            EXPECT_EQ(failure, fails ? RuntimeError::pathFileAccess("codes.txt", "I/O error").description()
                                     : QString());
        }
    }
}

TEST(ReadAheadLines, EndsAtOnceWhenTheJobStopsEarly) {
    const FixedWidthSymbology drawing;
    const ReadingSymbology reading([](const QString&) { return LineReading{}; }, drawing);
    RepeatedLines endless(QStringLiteral("x"), int64_t(1) << 40);
    ReadAheadLines ahead(endless, reading);
    EXPECT_EQ(ahead.nextLine(), QStringLiteral("x"));
    // The destructor stops the reading thread, which waits with its chunks read ahead.
}
