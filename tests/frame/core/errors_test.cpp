// Every part's error is the one failure type, so whoever reports failures catches each kind without a
// handler of its own: a kind added later cannot escape to std::terminate.
#include "frame/core/errors.h"
#include "frame/job/csv_column.h"
#include "frame/printing/output_files.h"
#include "frame/settings/printer_profile.h"

#include <functional>
#include <gtest/gtest.h>

TEST(Errors, EveryPartsErrorIsAFailureWithItsKindAndMessage) {
    struct Case {
        const char* what;
        std::function<void()> raise;
        Failure::Kind kind;
        QString message;
        int number; // the classic error number, 0 for the others
    } cases[] = {
        {"overflow", [] { throw RuntimeError::overflow(); }, Failure::Kind::Runtime, "Overflow", 6},
        {"file not found", [] { throw RuntimeError::fileNotFound("/x/y"); }, Failure::Kind::Runtime,
         "File not found: /x/y", 53},
        {"output file", [] { throw OutputFiles::Error("cannot write out.pdf: No space left on device"); },
         Failure::Kind::OutputFile, "cannot write out.pdf: No space left on device", 0},
        {"data column", [] { throw CsvColumnSource::Error("--column price: no such column"); },
         Failure::Kind::DataColumn, "--column price: no such column", 0},
        {"printer profile", [] { throw PrinterProfileError("profile q: line 2 is not a setting"); },
         Failure::Kind::PrinterProfile, "profile q: line 2 is not a setting", 0},
        {"a kind with no handler of its own",
         [] { throw Failure(Failure::Kind::CalibrationScan, "no cross"); }, Failure::Kind::CalibrationScan,
         "no cross", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.raise();
            ADD_FAILURE() << "nothing thrown";
        } catch (const Failure& e) {
            EXPECT_EQ(e.kind, c.kind);
            EXPECT_EQ(e.message, c.message);
            EXPECT_EQ(e.number, c.number);
            // What a handler of std::exception alone would show.
            EXPECT_EQ(QString::fromStdString(e.what()), c.message);
        }
    }
    // The window programs' message box keeps its classic form.
    EXPECT_EQ(RuntimeError::fileNotFound("/x").message(), "Run-time error '53':\n\nFile not found: /x");
}
