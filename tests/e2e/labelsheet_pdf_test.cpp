// labelsheet's PDF from separate runs: the same bytes with one thread and with several, run after run, also
// for text that needs fallback faces (each process orders Qt's internal tables anew); and a valid file.
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QByteArray sheet(const QString& dir, const QString& name, const QStringList& extra, const QByteArray& data) {
    const QString pdf = dir + "/" + name;
    QProcess p;
    p.start(LABELSHEET_EXE,
            QStringList{"--symbology", "code39", "--data", "-", "--labels-per-row", "2", "--rows", "3",
                        "--top", "15", "--left", "10", "--hgap", "5", "--vpitch", "30", "-o", pdf} +
                extra);
    p.write(data);
    p.closeWriteChannel();
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        return {};
    QFile f(pdf);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(LabelsheetPdf, SameBytesEveryRunWhateverTheThreads) {
    QTemporaryDir dir;
    // Latin, Greek, CJK (a fallback face), replacement characters and a tab between plain codes.
    const QByteArray data = "CODE-39\n\xce\x91\xce\x92\xce\x93\n\xe6\x97\xa5\xe6\x9c\xac\n"
                            "\xef\xbf\xbd\xef\xbf\xbdX\nA\tB\n" +
                            QByteArray("12345\n").repeated(20);
    const QByteArray first = sheet(dir.path(), "first.pdf", {}, data);
    ASSERT_FALSE(first.isEmpty());
    for (int run = 0; run < 4; ++run) {
        SCOPED_TRACE(run);
        EXPECT_TRUE(sheet(dir.path(), "one.pdf", {"--threads", "1"}, data) == first);
        EXPECT_TRUE(sheet(dir.path(), "three.pdf", {"--threads", "3"}, data) == first);
    }
    QProcess check;
    check.start("qpdf", {"--check", dir.filePath("first.pdf")});
    ASSERT_TRUE(check.waitForFinished(60000));
    EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardOutput().toStdString();
}
