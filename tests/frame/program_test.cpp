// Both programs start, load their window and show it; lintra takes its raw arguments as the data file path.
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct ProgramRun {
    int exitCode = -1;
    QString out;
};

ProgramRun startProgram(const QString& program, const QStringList& arguments) {
    QProcess p;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM",
               "offscreen"); // never -platform: that would be part of lintra's command line
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(LABELS_BINARY_DIR "/apps/%1/%1").arg(program), arguments);
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromLocal8Bit(p.readAllStandardOutput())};
}

} // namespace

TEST(Program, BothProgramsShowTheirWindow) {
    QTemporaryDir dir;
    for (const QString program : {QStringLiteral("lintra"), QStringLiteral("quarnel")}) {
        SCOPED_TRACE(program.toStdString());
        const QString shot = dir.filePath(program + ".png");
        const ProgramRun run = startProgram(program, {"--screenshot", shot});
        EXPECT_EQ(run.exitCode, 0);
        const QImage image(shot);
        ASSERT_FALSE(image.isNull());
        // 6945 x 4710 twips of client area at 96 DPI is 463 x 314 pixels, with the menu bar above it.
        EXPECT_EQ(image.width() / image.devicePixelRatio(), 463);
        EXPECT_GT(image.height() / image.devicePixelRatio(), 314);
        EXPECT_TRUE(run.out.startsWith("Text2: ")) << run.out.toStdString();
    }
}

TEST(Program, LintraCommandLineIsTheRawArgumentsJoined) {
    QTemporaryDir dir;
    const QString shot = dir.filePath("l.png");
    struct Case {
        QStringList arguments;
        const char* shown;
    } cases[] = {
        // Qt's own options stay part of the path: they are taken before the application object removes them.
        {{"-style", "/d/my file.txt"}, "Text2: -style /d/my file.txt\n"},
        {{"  /d/padded.txt  "}, "Text2: /d/padded.txt\n"},
        {{"\"/d/q.txt\""}, "Text2: \"/d/q.txt\"\n"},
    };
    for (const auto& c : cases) {
        const ProgramRun run = startProgram("lintra", QStringList{"--screenshot", shot} << c.arguments);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.out.toStdString(), c.shown);
    }
    // quarnel has no command-line step.
    const ProgramRun quarnel = startProgram("quarnel", {"--screenshot", shot, "/d/ignored.txt"});
    EXPECT_FALSE(quarnel.out.contains("ignored")) << quarnel.out.toStdString();
}

TEST(Program, ScreenshotThatCannotBeWrittenFails) {
    const ProgramRun run = startProgram("quarnel", {"--screenshot", "/nonexistent-folder/q.png"});
    EXPECT_EQ(run.exitCode, 1);
}
