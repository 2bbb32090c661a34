// labelsheet past the limits: coordinates beyond the float range (from options or a settings file), a module
// width of 3.4e38 mm and counters past 32767 end the run with status 1 and the Overflow message, and leave no
// file; values that do not fit their type at all are usage errors.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct Outcome {
    int status = -1;
    QString err;
};

Outcome labelsheet(const QStringList& args, const QByteArray& input) {
    QProcess p;
    p.start(QStringLiteral(LABELSHEET_EXE), args);
    p.write(input);
    p.closeWriteChannel();
    Outcome r;
    if (!p.waitForFinished(120000))
        return r;
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

QByteArray repeated(const QByteArray& line, int n) {
    QByteArray bytes;
    for (int i = 0; i < n; ++i)
        bytes += line;
    return bytes;
}

} // namespace

TEST(LabelsheetOverflow, StatusOneWithTheMessageAndNoFile) {
    QTemporaryDir dir;
    const QString out = dir.filePath("out.pdf");
    const QString settings = dir.filePath("lintra.inf");
    {
        // Two labels a row from 3e38 mm with a 3e38 mm gap: the second label lies beyond the float range.
        QFile f(settings);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("2,1,20,3e+38,3e+38,20,0.325,\"\"\r\n");
    }
    const QByteArray two = "CODE A\nCODE B\n";
    const QByteArray gtins = "4006381333931\n4006381333931\n";
    const QString overflow = QStringLiteral("labelsheet: Overflow (error 6)");
    struct Case {
        const char* name;
        QStringList args;
        QByteArray input;
        int status;
        QString message; // the first line on standard error
    } cases[] = {
        {"huge left margin and gap",
         {"--symbology", "code39", "--left", "3e38", "--hgap", "3e38", "--labels-per-row", "2"},
         two,
         1,
         overflow},
        {"huge margins from the settings file",
         {"--symbology", "code39", "--settings", settings},
         two,
         1,
         overflow},
        {"huge top margin and row pitch",
         {"--symbology", "gtin13", "--top", "3e38", "--vpitch", "3e38", "--rows", "5"},
         gtins,
         1,
         overflow},
        {"offset and gap beyond the float range",
         {"--symbology", "code39", "--offset-x", "3e38", "--hgap", "3e38", "--labels-per-row", "2"},
         two,
         1,
         overflow},
        {"row counter past 32767",
         {"--symbology", "gtin13", "--rows", "0", "--vpitch", "40"},
         repeated("4006381333931\n", 32768),
         1,
         overflow},
        {"copies take the column counter past 32767",
         {"--symbology", "code39", "--labels-per-row", "-1", "--copies", "20000"},
         two,
         1,
         overflow},
        // Values no field can hold are refused before anything is printed.
        {"margin beyond the float range",
         {"--symbology", "code39", "--left", "3.5e38"},
         two,
         2,
         "labelsheet: --left: 3.5e38 is out of range"},
        {"infinite margin",
         {"--symbology", "code39", "--top", "inf"},
         two,
         2,
         "labelsheet: --top: 'inf' is not a number"},
        {"module width 3.4e38, wider than the page",
         {"--symbology", "code39", "--line-thickness", "3.4e38"},
         two,
         2,
         "labelsheet: --line-thickness 3.4e+38 mm is wider than the page (210.0 mm)"},
        {"count beyond 16 bits",
         {"--symbology", "code39", "--labels-per-row", "32768"},
         two,
         2,
         "labelsheet: --labels-per-row: 32768 is outside -32768..32767"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome r = labelsheet(c.args + QStringList{"--data", "-", "-o", out}, c.input);
        EXPECT_EQ(r.status, c.status) << r.err.toStdString();
        EXPECT_EQ(r.err.split(u'\n', Qt::SkipEmptyParts).value(0), c.message);
        EXPECT_FALSE(QFile::exists(out)) << "no file, whole or half, under the requested name";
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"lintra.inf"})
            << "no temporary file left behind";
    }
}
