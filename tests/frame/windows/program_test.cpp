// Both programs start, load their window and show it; lintra's whole command line is the data file path, so
// an argument that looks like an option is part of it and touches no file.
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct ProgramRun {
    int exitCode = -1;
    QString out;
};

// `windowShot`: the file named by LABELS_WINDOW_SHOT, which ends the program once its window is shown.
ProgramRun startProgram(const QString& executable, const QStringList& arguments, const QString& windowShot) {
    QProcess p;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM",
               "offscreen"); // never -platform: that would be part of lintra's command line
    env.remove("LABELS_WINDOW_SHOT");
    if (!windowShot.isEmpty())
        env.insert("LABELS_WINDOW_SHOT", windowShot);
    p.setProcessEnvironment(env);
    p.start(executable, arguments);
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromLocal8Bit(p.readAllStandardOutput())};
}

QString shipped(const QString& program) {
    return QStringLiteral(LABELS_BINARY_DIR "/apps/%1/%1").arg(program);
}

// The file box of the loaded window, through the test-only program that starts the same frame.
ProgramRun probe(const QString& program, const QStringList& arguments) {
    return startProgram(QStringLiteral(WINDOW_PROBE_EXE), QStringList{program} << arguments, {});
}

} // namespace

TEST(Program, BothProgramsSaveAPictureOfTheirWindowWhenTheEnvironmentAsks) {
    QTemporaryDir dir;
    for (const QString program : {QStringLiteral("lintra"), QStringLiteral("quarnel")}) {
        SCOPED_TRACE(program.toStdString());
        const QString shot = dir.filePath(program + ".png");
        const ProgramRun run = startProgram(shipped(program), {}, shot);
        EXPECT_EQ(run.exitCode, 0);
        const QImage image(shot);
        ASSERT_FALSE(image.isNull());
        // 6945 x 4710 twips of client area at 96 DPI is 463 x 314 pixels, with the menu bar above it.
        EXPECT_EQ(image.width() / image.devicePixelRatio(), 463);
        EXPECT_GT(image.height() / image.devicePixelRatio(), 314);
        EXPECT_EQ(run.out, "") << "nothing on standard output";
    }
    const ProgramRun unwritable = startProgram(shipped("quarnel"), {}, "/nonexistent-folder/q.png");
    EXPECT_EQ(unwritable.exitCode, 1) << "a picture that cannot be written fails";
}

TEST(Program, LintraCommandLineIsTheRawArgumentsJoined) {
    struct Case {
        QStringList arguments;
        const char* shown;
    } cases[] = {
        // Qt's own options stay part of the path: they are taken before the application object removes them.
        {{"-style", "/d/my file.txt"}, "Text2: -style /d/my file.txt\n"},
        {{"  /d/padded.txt  "}, "Text2: /d/padded.txt\n"},
        {{"\"/d/q.txt\""}, "Text2: \"/d/q.txt\"\n"},
        // The programs have no options: this is a data file path like any other.
        {{"--screenshot", "/d/out.png"}, "Text2: --screenshot /d/out.png\n"},
    };
    for (const auto& c : cases) {
        const ProgramRun run = probe("lintra", c.arguments);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.out.toStdString(), c.shown);
    }
    // quarnel has no command-line step.
    const ProgramRun quarnel = probe("quarnel", {"/d/ignored.txt"});
    EXPECT_EQ(quarnel.exitCode, 0);
    EXPECT_TRUE(quarnel.out.startsWith("Text2: ")) << quarnel.out.toStdString();
    EXPECT_FALSE(quarnel.out.contains("ignored")) << quarnel.out.toStdString();
}

TEST(Program, AScreenshotArgumentLeavesThatFileAlone) {
    QTemporaryDir dir;
    const QString file = dir.filePath("codes.png");
    const QByteArray content("CODE1\r\nCODE2\r\n");
    for (const QString program : {QStringLiteral("lintra"), QStringLiteral("quarnel")}) {
        SCOPED_TRACE(program.toStdString());
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(content);
        }
        const QString shot = dir.filePath(program + "-window.png");
        const ProgramRun run = startProgram(shipped(program), {"--screenshot", file}, shot);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_FALSE(QImage(shot).isNull()) << "the window was shown";
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), content) << "the file named on the command line is untouched";
    }
}
