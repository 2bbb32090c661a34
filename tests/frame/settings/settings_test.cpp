// The settings record and its one-line file: reading edge cases, exact written bytes, round trips, failed
// saves.
#include "frame/settings/program_profiles.h"
#include "frame/settings/settings.h"
#include "support/child_test.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <bit>
#include <clocale>
#include <cmath>
#include <limits>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

using Module1::SettingsRecord;

namespace {

const AppProfile kLintra = lintraProfile();
const AppProfile kQuarnel = quarnelProfile();

// Marks the expected DataFile "the example path beside the executable".
const QString kExample = QStringLiteral("<example>");

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        Module1::SettingsPath = dir.filePath("lintra.inf");
        Module1::CommandLine.clear();
        Module1::Profile = &kLintra;
    }
    void TearDown() override {
        Module1::Profile = nullptr;
        Module1::CommandLine.clear();
    }
    QTemporaryDir dir;
};

SettingsRecord record(int16_t perRow, int16_t rows, float top, float left, float h, float v, QString path,
                      float thickness = Module1::kLineThicknessFloor) {
    return {perRow, rows, top, left, h, v, std::move(path), thickness};
}

const SettingsRecord kDefaults = record(1, 1, 25, 25, 0, 0, kExample);

} // namespace

TEST(SettingsNumbers, ReaderForms) {
    struct Case {
        const char* text;
        std::optional<float> value;
    } cases[] = {
        {"25", 25.0f},
        {".325", 0.325f},
        {"-0.5", -0.5f},
        {"1e-05", 1e-05f},
        {"1E5", 100000.0f},
        {"+2", 2.0f},
        {" 7 ", 7.0f},
        {"3.4028235e+38", 3.4028235e38f},
        {"1e-45", 1e-45f},
        {"-0", -0.0f},
        {"inf", {}},
        {"-inf", {}},
        {"nan", {}},
        {"infinity", {}},
        {"1e39", {}},
        {"-1e39", {}},
        {"", {}},
        {"  ", {}},
        {"abc", {}},
        {"1.5x", {}},
        {"0,5", {}},
        {"+-1", {}},
        {"--1", {}},
        {"0x10", {}},
        // Below the smallest float (1.4e-45; from half of it down the nearest float is 0): zero, with its
        // sign, at any exponent. Beyond the largest at any exponent: no number.
        {"1e-50", 0.0f},
        {"-1e-50", -0.0f},
        {"5e-46", 0.0f},
        {"1e-400", 0.0f},
        {"1e-99999", 0.0f},
        {"1e99999", {}},
    };
    for (const auto& c : cases) {
        const auto got = Module1::parseFloat(c.text);
        ASSERT_EQ(got.has_value(), c.value.has_value()) << '"' << c.text << '"';
        if (got)
            EXPECT_EQ(std::bit_cast<uint32_t>(*got), std::bit_cast<uint32_t>(*c.value)) << c.text;
    }
    struct IntCase {
        const char* text;
        std::optional<int16_t> value;
    } ints[] = {{"0", 0},
                {"-32768", -32768},
                {"32767", 32767},
                {"+5", 5},
                {" 12 ", 12},
                {"32768", {}},
                {"-32769", {}},
                {"40000", {}},
                {"", {}},
                {"x", {}},
                {"+-1", {}},
                {"inf", {}},
                {"nan", {}},
                // Any number, rounded to the nearest integer with a half going to the even neighbour, as the
                // parameters dialog rounds (2.5 gives 2, 3.5 gives 4); the range is checked after rounding.
                {"1.5", 2},
                {"2.5", 2},
                {"3.5", 4},
                {"2.4", 2},
                {"-2.5", -2},
                {"-0.5", 0},
                {"1e3", 1000},
                {"32767.4", 32767},
                {"32767.5", {}},
                {"-32768.5", -32768},
                {"-32768.6", {}},
                {"1e-50", 0},
                {"1e-400", 0},
                {"1e400", {}}};
    for (const auto& c : ints)
        EXPECT_EQ(Module1::parseInt16(c.text), c.value) << '"' << c.text << '"';
}

TEST(SettingsNumbers, WriterUsesShortestFormWithFullStop) {
    // The shortest text that reads back to the same float: 0.325f is 0x3EA66666, not "0.32499998807907104".
    EXPECT_EQ(Module1::formatFloat(Module1::kLineThicknessFloor), "0.325");
    EXPECT_EQ(Module1::formatFloat(25), "25");
    EXPECT_EQ(Module1::formatFloat(-0.0f), "-0");
    EXPECT_EQ(Module1::formatFloat(12.75f), "12.75");
    EXPECT_EQ(Module1::formatFloat(1e-05f), "1e-05");
    EXPECT_EQ(std::bit_cast<uint32_t>(Module1::kLineThicknessFloor), 0x3EA66666u);
}

TEST_F(SettingsFile, LoadEdgeCases) {
    struct Case {
        const char* name;
        const AppProfile* profile;
        std::optional<QByteArray> file; // nothing: no settings file at all
        QString commandLine;
        SettingsRecord expected;
    } cases[] = {
        {"no file", &kLintra, {}, "", kDefaults},
        {"no file, quarnel", &kQuarnel, {}, "", kDefaults},
        {"empty file", &kLintra, QByteArray(""), "", kDefaults},
        {"full lintra line", &kLintra, QByteArray("3,8,10.5,7,2.5,35,0.5,\"/d/codes.txt\"\r\n"), "",
         record(3, 8, 10.5f, 7, 2.5f, 35, "/d/codes.txt", 0.5f)},
        {"full quarnel line: seventh value is the path", &kQuarnel,
         QByteArray("3,8,10.5,7,2.5,35,\"/d/codes.txt\"\r\n"), "",
         record(3, 8, 10.5f, 7, 2.5f, 35, "/d/codes.txt")},
        {"only three values", &kLintra, QByteArray("4,6,12\r\n"), "", record(4, 6, 12, 25, 0, 0, kExample)},
        {"first value 40000 stops at once", &kLintra, QByteArray("40000,6,12,13,1,2,0.5,\"/p\"\r\n"), "",
         kDefaults},
        {"negative counts and the 16-bit limits", &kLintra,
         QByteArray("-32768,32767,-1,0,0,0,0.4,\"/p\"\r\n"), "",
         record(-32768, 32767, -1, 0, 0, 0, "/p", 0.4f)},
        {"float beyond range stops there", &kLintra, QByteArray("2,3,4,1e39,5,6,0.5,\"/p\"\r\n"), "",
         record(2, 3, 4, 25, 0, 0, kExample)},
        {"inf is no number", &kLintra, QByteArray("2,3,inf,5,5,6,0.5,\"/p\"\r\n"), "",
         record(2, 3, 25, 25, 0, 0, kExample)},
        {"nan is no number", &kLintra, QByteArray("2,3,4,5,nan,6,0.5,\"/p\"\r\n"), "",
         record(2, 3, 4, 5, 0, 0, kExample)},
        {"letters stop the reading", &kLintra, QByteArray("2,3,4,5,6,7,thick,\"/p\"\r\n"), "",
         record(2, 3, 4, 5, 6, 7, kExample)},
        {"empty quoted path", &kLintra, QByteArray("2,3,4,5,6,7,0.5,\"\"\r\n"), "",
         record(2, 3, 4, 5, 6, 7, kExample, 0.5f)},
        {"LF alone", &kLintra, QByteArray("2,3,4,5,6,7,0.5,\"/p\"\n"), "",
         record(2, 3, 4, 5, 6, 7, "/p", 0.5f)},
        {"no line end", &kLintra, QByteArray("2,3,4,5,6,7,0.5,\"/p\""), "",
         record(2, 3, 4, 5, 6, 7, "/p", 0.5f)},
        {"unquoted path: the CR is not part of it", &kLintra, QByteArray("2,3,4,5,6,7,0.5,/p\r\n"), "",
         record(2, 3, 4, 5, 6, 7, "/p", 0.5f)},
        {"quarnel: CR ends the last number", &kQuarnel, QByteArray("2,3,4,5,6\r\n"), "",
         record(2, 3, 4, 5, 6, 0, kExample)},
        {"UTF-8 byte order mark skipped", &kLintra,
         QByteArray("\xEF\xBB\xBF"
                    "9,3,4,5,6,7,0.5,\"/p\"\r\n"),
         "", record(9, 3, 4, 5, 6, 7, "/p", 0.5f)},
        {"path holding commas", &kQuarnel, QByteArray("1,1,25,25,0,0,\"/d/a,b,c.txt\"\r\n"), "",
         record(1, 1, 25, 25, 0, 0, "/d/a,b,c.txt")},
        {"path holding a quote", &kQuarnel, QByteArray("1,1,25,25,0,0,\"/d/say \"hi\".txt\"\r\n"), "",
         record(1, 1, 25, 25, 0, 0, "/d/say \"hi\".txt")},
        {"path without closing quote runs to the line end", &kQuarnel, QByteArray("1,1,25,25,0,0,\"/d/x\r\n"),
         "", record(1, 1, 25, 25, 0, 0, "/d/x")},
        {"extra content ignored", &kLintra, QByteArray("2,3,4,5,6,7,0.5,\"/p\"\r\n8,8,8\r\nmore"), "",
         record(2, 3, 4, 5, 6, 7, "/p", 0.5f)},
        {"usual number forms", &kLintra, QByteArray("+2, 3 ,.5,-0.5,1e-05,1E2,.325,\"/p\"\r\n"), "",
         record(2, 3, 0.5f, -0.5f, 1e-05f, 100, "/p", 0.325f)},
        // Forms the programs never write but read as the numbers they stand for.
        {"a quoted count", &kLintra, QByteArray("\"2\",3,15,12,8.5,30,0.4,\"x\"\r\n"), "",
         record(2, 3, 15, 12, 8.5f, 30, "x", 0.4f)},
        {"every number quoted", &kQuarnel, QByteArray("\"2\", \"3\" ,\"1.5\",\"-1\",\"0\",\"30\",\"x\"\r\n"),
         "", record(2, 3, 1.5f, -1, 0, 30, "x")},
        {"a quoted value holding a comma is no number", &kLintra,
         QByteArray("\"2,5\",3,15,12,8.5,30,0.4,\"x\"\r\n"), "", kDefaults},
        {"a count with a half rounds to even", &kLintra, QByteArray("2.5,3.5,15,12,8.5,30,0.4,\"x\"\r\n"), "",
         record(2, 4, 15, 12, 8.5f, 30, "x", 0.4f)},
        {"a float below the smallest reads as 0", &kLintra, QByteArray("2,3,1e-50,12,8.5,30,0.4,\"x\"\r\n"),
         "", record(2, 3, 0, 12, 8.5f, 30, "x", 0.4f)},
        {"UTF-8 path", &kQuarnel, QByteArray("1,1,25,25,0,0,\"/d/\xC3\xA9tiquettes.txt\"\r\n"), "",
         record(1, 1, 25, 25, 0, 0, QString::fromUtf8("/d/\xC3\xA9tiquettes.txt"))},
        {"command line padded with spaces", &kLintra, QByteArray("2,3,4,5,6,7,0.5,\"/p\"\r\n"),
         "  /d/cmd file.txt  ", record(2, 3, 4, 5, 6, 7, "/d/cmd file.txt", 0.5f)},
        {"command line of spaces alone", &kLintra, QByteArray("2,3,4,5,6,7,0.5,\"/p\"\r\n"), "   ",
         record(2, 3, 4, 5, 6, 7, kExample, 0.5f)},
        {"command line in double quotes keeps them", &kLintra, QByteArray("2,3,4,5,6,7,0.5,\"/p\"\r\n"),
         "\"/d/q.txt\"", record(2, 3, 4, 5, 6, 7, "\"/d/q.txt\"", 0.5f)},
        {"command line over a missing file",
         &kLintra,
         {},
         "/d/c.txt",
         record(1, 1, 25, 25, 0, 0, "/d/c.txt")},
        {"quarnel has no command-line step", &kQuarnel, QByteArray("2,3,4,5,6,7,\"/p\"\r\n"), "/d/c.txt",
         record(2, 3, 4, 5, 6, 7, "/p")},
    };
    const QString example = QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + "/example.txt");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(Module1::SettingsPath);
        if (c.file)
            writeFile(Module1::SettingsPath, *c.file);
        Module1::Profile = c.profile;
        Module1::CommandLine = c.commandLine;
        Module1::Settings = record(99, 99, 99, 99, 99, 99, "stale", 99); // Load must discard what memory held
        Module1::LoadSettings();

        SettingsRecord expected = c.expected;
        if (expected.DataFile == kExample)
            expected.DataFile = example;
        EXPECT_EQ(Module1::Settings, expected)
            << Module1::formatSettingsLine(Module1::Settings, true).constData();
        if (c.file) // loading never changes the file
            EXPECT_EQ(readAll(Module1::SettingsPath), *c.file);
    }
}

TEST_F(SettingsFile, WrittenLineIsExactWhateverTheLocale) {
    // An Italian locale (decimal comma) is in force while writing; the file keeps full stops.
    const QLocale oldDefault;
    QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
    const std::string oldC = std::setlocale(LC_ALL, nullptr);
    const bool haveItalian = std::setlocale(LC_ALL, "it_IT.UTF-8") != nullptr;

    Module1::Settings = record(3, -2, 0.5f, 12.25f, 1e-05f, -0.0f, "/d/a,b.txt", 0.4f);
    Module1::Profile = &kLintra;
    const auto lintraResult = Module1::SaveSettings();
    const QByteArray lintraBytes = readAll(Module1::SettingsPath);
    Module1::Profile = &kQuarnel;
    const auto quarnelResult = Module1::SaveSettings();
    const QByteArray quarnelBytes = readAll(Module1::SettingsPath);

    std::setlocale(LC_ALL, oldC.c_str());
    QLocale::setDefault(oldDefault);
    EXPECT_TRUE(haveItalian) << "it_IT.UTF-8 missing (locales-all)";
    EXPECT_TRUE(lintraResult.ok) << lintraResult.error.toStdString();
    EXPECT_TRUE(quarnelResult.ok) << quarnelResult.error.toStdString();
    // File order: LineThickness before DataFile in lintra; quarnel has no LineThickness.
    EXPECT_EQ(lintraBytes, QByteArray("3,-2,0.5,12.25,1e-05,-0,0.4,\"/d/a,b.txt\"\r\n"));
    EXPECT_EQ(quarnelBytes, QByteArray("3,-2,0.5,12.25,1e-05,-0,\"/d/a,b.txt\"\r\n"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"lintra.inf"})
        << "no temporary left behind";
}

TEST_F(SettingsFile, RandomRecordsRoundTrip) {
    std::mt19937 rng(20261222);
    const float specials[] = {-0.0f,
                              0.0f,
                              std::numeric_limits<float>::min(),
                              std::numeric_limits<float>::denorm_min(),
                              std::numeric_limits<float>::max(),
                              std::numeric_limits<float>::lowest(),
                              -std::numeric_limits<float>::min(),
                              Module1::kLineThicknessFloor,
                              0.1f,
                              16777217.0f};
    const QString pathChars = QString::fromUtf8("ab/ ,.\"'\\-_\xC3\xA9\xE4\xB8\xAD\tx");
    auto randomFloat = [&] {
        if (rng() % 3 == 0)
            return specials[rng() % std::size(specials)];
        float f;
        do
            f = std::bit_cast<float>(uint32_t(rng()));
        while (!std::isfinite(f));
        return f;
    };
    auto randomInt16 = [&] { return int16_t(int(rng() % 65536) - 32768); };
    for (int i = 0; i < 300; ++i) {
        SettingsRecord r;
        r.LabelsPerRow = randomInt16();
        r.TotalRows = randomInt16();
        r.TopMargin = randomFloat();
        r.LeftMargin = randomFloat();
        r.HorizontalSpace = randomFloat();
        r.VerticalSpace = randomFloat();
        r.LineThickness = randomFloat();
        const int length = int(rng() % 12);
        for (int k = 0; k < length; ++k)
            r.DataFile += pathChars[rng() % pathChars.size()];
        const AppProfile* profile = i % 2 ? &kLintra : &kQuarnel;
        Module1::Profile = profile;
        Module1::Settings = r;
        const auto saved = Module1::SaveSettings();
        ASSERT_TRUE(saved.ok) << saved.error.toStdString();
        Module1::LoadSettings();
        const auto& got = Module1::Settings;
        const QByteArray line = Module1::formatSettingsLine(r, profile->hasLineThickness);
        SCOPED_TRACE(line.constData());
        EXPECT_EQ(got.LabelsPerRow, r.LabelsPerRow);
        EXPECT_EQ(got.TotalRows, r.TotalRows);
        auto bits = [](float f) { return std::bit_cast<uint32_t>(f); };
        EXPECT_EQ(bits(got.TopMargin), bits(r.TopMargin));
        EXPECT_EQ(bits(got.LeftMargin), bits(r.LeftMargin));
        EXPECT_EQ(bits(got.HorizontalSpace), bits(r.HorizontalSpace));
        EXPECT_EQ(bits(got.VerticalSpace), bits(r.VerticalSpace));
        EXPECT_EQ(bits(got.LineThickness), bits(profile->hasLineThickness ? r.LineThickness : 0.325f));
        EXPECT_EQ(got.DataFile, r.DataFile.isEmpty() ? Module1::examplePath() : r.DataFile);
    }
}

TEST_F(SettingsFile, UnwritablePathsAreRefusedAndTheOldFileKept) {
    const QByteArray old("2,2,2,2,2,2,2,\"/old\"\r\n");
    for (const QString bad :
         {QStringLiteral("/d/a\nb"), QStringLiteral("/d/a\rb"), QStringLiteral("/d/a\r\n")}) {
        writeFile(Module1::SettingsPath, old);
        Module1::Settings = record(1, 1, 25, 25, 0, 0, bad);
        const auto result = Module1::SaveSettings();
        EXPECT_FALSE(result.ok);
        EXPECT_TRUE(result.error.startsWith(QDir::toNativeSeparators(Module1::SettingsPath) + ": "))
            << result.error.toStdString();
        EXPECT_EQ(readAll(Module1::SettingsPath), old);
        EXPECT_EQ(Module1::Settings.DataFile, bad) << "the record in memory is kept";
    }
    Module1::Settings = record(1, 1, 25, 25, 0, 0, "/p");
    Module1::SettingsPath = dir.filePath("no/such/folder/lintra.inf");
    const auto missingFolder = Module1::SaveSettings();
    EXPECT_FALSE(missingFolder.ok);
    EXPECT_TRUE(missingFolder.error.contains("no/such/folder")) << missingFolder.error.toStdString();
}

// The child of the next test, run as an unprivileged user for whom permission bits hold. It exists only in
// that child (registered when the parent's variables are set), so test discovery never lists it.
static void childSavesWhereItMayNotWrite() {
    Module1::Profile = &kLintra;
    for (const char* var : {"LABELS_RO_FOLDER_FILE", "LABELS_RO_FILE"}) {
        SCOPED_TRACE(var);
        Module1::SettingsPath = qEnvironmentVariable(var);
        ASSERT_FALSE(Module1::SettingsPath.isEmpty());
        Module1::Settings = record(7, 7, 7, 7, 7, 7, "/new");
        const auto result = Module1::SaveSettings();
        EXPECT_FALSE(result.ok);
        EXPECT_TRUE(result.error.startsWith(Module1::SettingsPath + ": ")) << result.error.toStdString();
        EXPECT_GT(result.error.size(), Module1::SettingsPath.size() + 2) << "a reason follows the path";
    }
}

[[maybe_unused]] static const bool childRegistered = [] {
    if (qEnvironmentVariableIsEmpty("LABELS_RO_FOLDER_FILE"))
        return false;
    ::testing::RegisterTest("SettingsChild", "SavesWhereItMayNotWrite", nullptr, nullptr, __FILE__, __LINE__,
                            []() -> ::testing::Test* {
                                struct Child : ::testing::Test {
                                    void TestBody() override { childSavesWhereItMayNotWrite(); }
                                };
                                return new Child;
                            });
    return true;
}();

TEST_F(SettingsFile, SaveIntoReadOnlyFolderOrOverReadOnlyFileFailsAndKeepsTheOldFile) {
    const QByteArray old("2,2,2,2,2,2,2,\"/old\"\r\n");
    // Folder and file read-only: no temporary file can be made beside the settings file, nor the file
    // written in place.
    const QString roFolder = dir.filePath("ro");
    ASSERT_TRUE(QDir().mkpath(roFolder));
    writeFile(roFolder + "/lintra.inf", old);
    ASSERT_EQ(chmod(QFile::encodeName(roFolder + "/lintra.inf").constData(), 0444), 0);
    ASSERT_EQ(chmod(QFile::encodeName(roFolder).constData(), 0555), 0);
    // A settings file made read-only in a folder the user may write: replacing it would defeat the
    // protection.
    const QString rwFolder = dir.filePath("rw");
    ASSERT_TRUE(QDir().mkpath(rwFolder));
    writeFile(rwFolder + "/lintra.inf", old);
    ASSERT_EQ(chmod(QFile::encodeName(rwFolder + "/lintra.inf").constData(), 0444), 0);
    ASSERT_EQ(chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);

    if (geteuid() == 0) {
        // Root ignores permission bits: the child drops to nobody, who owns the read-only file.
        ASSERT_EQ(chown(QFile::encodeName(rwFolder).constData(), 65534, 65534), 0);
        ASSERT_EQ(chown(QFile::encodeName(rwFolder + "/lintra.inf").constData(), 65534, 65534), 0);
    }
    QProcess child;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("LABELS_RO_FOLDER_FILE", roFolder + "/lintra.inf");
    env.insert("LABELS_RO_FILE", rwFolder + "/lintra.inf");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    child.setProcessChannelMode(QProcess::MergedChannels);
    startUnprivileged(child, QCoreApplication::applicationFilePath(),
                      {"--gtest_filter=SettingsChild.SavesWhereItMayNotWrite"}, env);
    ASSERT_TRUE(child.waitForFinished(60000));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << output.constData();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.constData();

    EXPECT_EQ(readAll(roFolder + "/lintra.inf"), old);
    EXPECT_EQ(readAll(rwFolder + "/lintra.inf"), old);
    EXPECT_EQ(QDir(roFolder).entryList(QDir::Files), QStringList{"lintra.inf"});
    EXPECT_EQ(QDir(rwFolder).entryList(QDir::Files), QStringList{"lintra.inf"});
    chmod(QFile::encodeName(roFolder).constData(), 0755);
}
