// labelsheet's output as one transaction: kept only by commit(), whatever else ends the run.
#include "apps/labelsheet/batch_plan.h"
#include "apps/labelsheet/run_output.h"

#include "frame/printing/output_files.h"
#include "frame/core/errors.h"
#include "frame/printing/printer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <new>

namespace {

struct Output {
    BatchOptions options;
    BatchPlan plan;
    QByteArray path;
};

Output outputFor(const QTemporaryDir& dir, const char* name) {
    const QString path = dir.filePath(QString::fromLatin1(name));
    const ParsedCommandLine parsed =
        parseBatchCommandLine({"labelsheet", "--symbology", "code39", "--data", "d.txt", "-o", path});
    EXPECT_EQ(parsed.action, ParsedCommandLine::Action::Run);
    Output o{parsed.options, makeBatchPlan(parsed.options, std::nullopt), QFile::encodeName(path)};
    o.options.dpi = 30;
    return o;
}

// Three pages with a box each.
void drawPages(Printer& p) {
    for (int page = 0; page < 3; ++page) {
        if (page > 0)
            p.NewPage();
        p.Line(20, 20, 40, 40, kBlack);
    }
}

QStringList entries(const QTemporaryDir& dir) {
    return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(RunOutput, OnlyCommitKeepsTheOutput) {
    for (const char* name : {"x.pdf", "p.png"}) {
        SCOPED_TRACE(name);
        QTemporaryDir dir;
        const Output o = outputFor(dir, name);
        {
            RunOutput output(o.options, o.plan, o.path);
            drawPages(output.surface());
            output.commit();
            const QString shown = QString::fromLatin1(name) == QLatin1String("x.pdf")
                                      ? dir.filePath("x.pdf")
                                      : dir.filePath("p-1.png") + " ... " + dir.filePath("p-3.png");
            EXPECT_EQ(output.shown(), shown);
        }
        const QStringList kept = entries(dir);
        EXPECT_EQ(kept, QString::fromLatin1(name) == QLatin1String("x.pdf")
                            ? QStringList{"x.pdf"}
                            : QStringList({"p-1.png", "p-2.png", "p-3.png"}));
        QMap<QString, QByteArray> before;
        for (const QString& entry : kept)
            before[entry] = readFile(dir.filePath(entry));

        // Every other way out: a run-time error, an error no one names (bad_alloc), or a drawing whose
        // run simply ends; the earlier output stays as it was, and nothing of this run is left.
        for (int way = 0; way < 3; ++way) {
            SCOPED_TRACE(way);
            try {
                RunOutput output(o.options, o.plan, o.path);
                drawPages(output.surface());
                if (way == 0)
                    throw RuntimeError::overflow();
                if (way == 1)
                    throw std::bad_alloc();
            } catch (const RuntimeError&) {
            } catch (const std::bad_alloc&) {
            }
            EXPECT_EQ(entries(dir), kept);
            for (const QString& entry : kept)
                EXPECT_EQ(readFile(dir.filePath(entry)), before[entry]) << entry.toStdString();
        }
    }
}

TEST(RunOutput, NothingDrawnIsNoFile) {
    QTemporaryDir dir;
    const Output o = outputFor(dir, "x.pdf");
    RunOutput output(o.options, o.plan, o.path);
    output.surface().NewPage();
    output.commit();
    EXPECT_EQ(entries(dir), QStringList{});
}

TEST(RunOutput, ABadNameFailsBeforeAnythingIsDrawn) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkdir(dir.filePath("folder.pdf")));
    struct Case {
        const char* path;
        QString message;
    } cases[] = {
        {"no/such/x.pdf", "output folder " + dir.filePath("no/such") + " does not exist"},
        {"folder.pdf", "output " + dir.filePath("folder.pdf") + " is a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const Output o = outputFor(dir, c.path);
        try {
            RunOutput output(o.options, o.plan, o.path);
            FAIL() << "opened";
        } catch (const RunFailure& f) {
            EXPECT_EQ(f.status, 1);
            EXPECT_EQ(f.message, c.message);
        }
        EXPECT_EQ(entries(dir), QStringList{"folder.pdf"});
    }
}

} // namespace
