// The parameters dialog: its layout read back from the widgets, Load, OK's conversions in their order, "..",
// Cancel, and the keys that must do nothing.
#include "frame/printing/fonts.h"
#include "frame/settings/program_profiles.h"
#include "frame/settings/settings.h"
#include "frame/windows/common_dialog.h"
#include "frame/windows/parametri.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <map>
#include <random>

namespace {

using Module1::SettingsRecord;

const QString kCheckValues = QStringLiteral("Check values/Verifica i valori immessi!");

// The settings files the openings start from, and the records they hold (read off the lines by hand).
const QByteArray kLintraFile = "3,8,12.5,7.25,2.5,36.125,0.5,\"/data/labels.txt\"\r\n";
const SettingsRecord kLintraRecord{3,   8, 12.5f, 7.25f, 2.5f, 36.125f, QStringLiteral("/data/labels.txt"),
                                   0.5f};
const QByteArray kQuarnelFile = "2,10,20.5,4.25,1.5,30,\"/data/codes.txt\"\r\n";
const SettingsRecord kQuarnelRecord{
    2, 10, 20.5f, 4.25f, 1.5f, 30.0f, QStringLiteral("/data/codes.txt"), Module1::kLineThicknessFloor};

// Answers every message box that opens while it lives with its OK button, noting what it showed.
class MessageBoxAnswerer : public QObject {
public:
    struct Seen {
        QString text;
        QMessageBox::Icon icon;
        qsizetype buttons;
    };
    std::vector<Seen> seen;

    MessageBoxAnswerer() {
        connect(&timer_, &QTimer::timeout, this, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            seen.push_back({box->text(), box->icon(), box->buttons().size()});
            if (QAbstractButton* ok = box->button(QMessageBox::Ok))
                ok->click();
            else
                box->reject();
        });
        timer_.start(5);
    }

private:
    QTimer timer_;
};

// One program's settings file in a folder of its own, and the module pointed at it.
class ProgramFiles {
public:
    ProgramFiles(const AppProfile& profile, const QByteArray& content) : profile_(profile) {
        Module1::Profile = &profile_;
        Module1::SettingsPath = dir_.filePath(profile_.settingsFileName);
        Module1::CommandLine.clear();
        QFile file(Module1::SettingsPath);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    ~ProgramFiles() { Module1::Profile = nullptr; }

    const AppProfile& profile() const { return profile_; }
    QByteArray content() const {
        QFile file(Module1::SettingsPath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    }
    // The saved file read back into a record that starts from the defaults.
    SettingsRecord saved() const {
        SettingsRecord record;
        Module1::parseSettingsLine(content(), profile_.hasLineThickness, record);
        return record;
    }

private:
    AppProfile profile_;
    QTemporaryDir dir_;
};

QLineEdit* box(QWidget& dialog, const char* name) {
    auto* b = dialog.findChild<QLineEdit*>(QLatin1String(name));
    EXPECT_NE(b, nullptr) << name;
    return b;
}

QPushButton* button(QWidget& dialog, const char* name) {
    auto* b = dialog.findChild<QPushButton*>(QLatin1String(name));
    EXPECT_NE(b, nullptr) << name;
    return b;
}

// Numbers below are written with a full stop; under a decimal comma the full stop becomes a comma. The file
// box Text7 holds a path and keeps its text.
QString inLocale(const char* text, const char* boxName = "") {
    QString t = QString::fromUtf8(text);
    if (QLocale().decimalPoint() == QStringLiteral(",") && QLatin1String(boxName) != QLatin1String("Text7"))
        t.replace(u'.', u',');
    return t;
}

// Bit-for-bit comparison, so 0.325 and its neighbours are told apart.
void expectSameRecord(const SettingsRecord& got, const SettingsRecord& want, const std::string& where) {
    EXPECT_EQ(got.LabelsPerRow, want.LabelsPerRow) << where;
    EXPECT_EQ(got.TotalRows, want.TotalRows) << where;
    const std::pair<float, float> floats[] = {{got.TopMargin, want.TopMargin},
                                              {got.LeftMargin, want.LeftMargin},
                                              {got.HorizontalSpace, want.HorizontalSpace},
                                              {got.VerticalSpace, want.VerticalSpace},
                                              {got.LineThickness, want.LineThickness}};
    for (const auto& [g, w] : floats)
        EXPECT_EQ(std::bit_cast<uint32_t>(g), std::bit_cast<uint32_t>(w))
            << where << ": " << g << " vs " << w;
    EXPECT_EQ(got.DataFile, want.DataFile) << where;
}

// Every test runs under a full-stop and under a decimal-comma locale.
class InLocale : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        installFontSubstitutions();
        QLocale::setDefault(QLocale(QString::fromLatin1(GetParam())));
        const bool comma = QString::fromLatin1(GetParam()) != QStringLiteral("en_US");
        ASSERT_EQ(QLocale().decimalPoint(), comma ? QStringLiteral(",") : QStringLiteral("."));
    }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }
};

INSTANTIATE_TEST_SUITE_P(Locales, InLocale, ::testing::Values("en_US", "it_IT"),
                         [](const auto& info) { return std::string(info.param); });

TEST_P(InLocale, LoadShowsTheFileValues) {
    ProgramFiles files(lintraProfile(), kLintraFile);
    Module1::Settings.LabelsPerRow = 99; // Load must not keep what memory held
    Parametri dialog(files.profile());
    const std::map<const char*, const char*> shown = {{"Text1", "3"},
                                                      {"Text2", "8"},
                                                      {"Text3", "12.5"},
                                                      {"Text4", "7.25"},
                                                      {"Text5", "2.5"},
                                                      {"Text6", "36.125"},
                                                      {"Text7", "/data/labels.txt"},
                                                      {"Text8", "0.5"}};
    for (const auto& [name, text] : shown)
        EXPECT_EQ(box(dialog, name)->text(), inLocale(text, name)) << name;
    expectSameRecord(Module1::Settings, kLintraRecord, "after Load");
}

struct OkCase {
    const char* name;
    std::vector<std::pair<const char*, const char*>> edits; // box, text with a full stop
    bool saves;
    std::function<void(SettingsRecord&)> change; // on the loaded record: what memory must hold afterwards
};

void runOkCase(const AppProfile& profile, const QByteArray& file, const SettingsRecord& loaded,
               const OkCase& row) {
    ProgramFiles files(profile, file);
    MessageBoxAnswerer answerer;
    Parametri dialog(files.profile());
    dialog.show();
    for (const auto& [name, text] : row.edits)
        box(dialog, name)->setText(inLocale(text, name));
    button(dialog, "Command1")->click();

    SettingsRecord expected = loaded;
    if (row.change)
        row.change(expected);
    expectSameRecord(Module1::Settings, expected, std::string(row.name) + " in memory");
    if (row.saves) {
        EXPECT_TRUE(answerer.seen.empty()) << row.name;
        EXPECT_FALSE(dialog.isVisible()) << row.name;
        EXPECT_EQ(dialog.result(), QDialog::Accepted) << row.name;
        expectSameRecord(files.saved(), expected, std::string(row.name) + " in the file");
    } else {
        ASSERT_EQ(answerer.seen.size(), 1u) << row.name;
        EXPECT_EQ(answerer.seen[0].text, kCheckValues) << row.name;
        EXPECT_EQ(answerer.seen[0].icon, QMessageBox::NoIcon) << row.name;
        EXPECT_EQ(answerer.seen[0].buttons, 1) << row.name;
        EXPECT_TRUE(dialog.isVisible()) << row.name << ": the dialog stays open";
        EXPECT_EQ(files.content(), file) << row.name << ": nothing saved";
        for (const auto& [name, text] : row.edits)
            EXPECT_EQ(box(dialog, name)->text(), inLocale(text, name)) << row.name << ": boxes as typed";
    }
}

TEST_P(InLocale, LintraOk) {
    const float floor = Module1::kLineThicknessFloor;
    const OkCase rows[] = {
        {"unchanged boxes store what was shown", {}, true, {}},
        {"Text1 empty", {{"Text1", ""}}, false, {}},
        {"Text1 letters", {{"Text1", "abc"}}, false, {}},
        {"Text1 32767", {{"Text1", "32767"}}, true, [](auto& r) { r.LabelsPerRow = 32767; }},
        {"Text1 -32768", {{"Text1", "-32768"}}, true, [](auto& r) { r.LabelsPerRow = -32768; }},
        {"Text1 32768", {{"Text1", "32768"}}, false, {}},
        {"Text1 -32769", {{"Text1", "-32769"}}, false, {}},
        {"Text1 2.5 to the even 2", {{"Text1", "2.5"}}, true, [](auto& r) { r.LabelsPerRow = 2; }},
        {"Text1 3.5 to the even 4", {{"Text1", "3.5"}}, true, [](auto& r) { r.LabelsPerRow = 4; }},
        {"Text2 zero and negative margins are kept",
         {{"Text2", "0"}, {"Text3", "-4.5"}, {"Text5", "0"}},
         true,
         [](auto& r) {
             r.TotalRows = 0;
             r.TopMargin = -4.5f;
             r.HorizontalSpace = 0;
         }},
        {"Text8 0 raised to the floor", {{"Text8", "0"}}, true, [=](auto& r) { r.LineThickness = floor; }},
        {"Text8 -1 raised to the floor", {{"Text8", "-1"}}, true, [=](auto& r) { r.LineThickness = floor; }},
        {"Text8 0.3 raised to the floor",
         {{"Text8", "0.3"}},
         true,
         [=](auto& r) { r.LineThickness = floor; }},
        {"Text8 0.325 stays", {{"Text8", "0.325"}}, true, [=](auto& r) { r.LineThickness = floor; }},
        {"Text8 1 stays", {{"Text8", "1"}}, true, [](auto& r) { r.LineThickness = 1.0f; }},
        {"Text3 fails after Text1 and Text2 converted",
         {{"Text1", "5"}, {"Text2", "6"}, {"Text3", "x"}},
         false,
         [](auto& r) {
             r.LabelsPerRow = 5;
             r.TotalRows = 6;
         }},
        {"Text8 fails after every other number converted",
         {{"Text1", "4"},
          {"Text2", "9"},
          {"Text3", "1.5"},
          {"Text4", "2.25"},
          {"Text5", "3.75"},
          {"Text6", "40"},
          {"Text8", "x"}},
         false,
         [](auto& r) {
             r.LabelsPerRow = 4;
             r.TotalRows = 9;
             r.TopMargin = 1.5f;
             r.LeftMargin = 2.25f;
             r.HorizontalSpace = 3.75f;
             r.VerticalSpace = 40.0f;
         }},
        {"Text4 beyond the float range",
         {{"Text1", "7"}, {"Text3", "1.5"}, {"Text4", "1e39"}},
         false,
         [](auto& r) {
             r.LabelsPerRow = 7;
             r.TopMargin = 1.5f;
         }},
        {"Text6 beyond the float range, negative", {{"Text6", "-3.5e38"}}, false, {}},
        {"Text5 inf", {{"Text5", "inf"}}, false, {}},
        {"Text3 nan", {{"Text3", "nan"}}, false, {}},
        {"Text7 trimmed of spaces",
         {{"Text7", "  /data/other labels.txt  "}},
         true,
         [](auto& r) { r.DataFile = QStringLiteral("/data/other labels.txt"); }},
    };
    for (const OkCase& row : rows)
        runOkCase(lintraProfile(), kLintraFile, kLintraRecord, row);
}

TEST_P(InLocale, QuarnelOk) {
    const OkCase rows[] = {
        {"unchanged boxes store what was shown", {}, true, {}},
        {"new values saved as seven",
         {{"Text1", "3"}, {"Text4", "0.325"}, {"Text6", "33.5"}},
         true,
         [](auto& r) {
             r.LabelsPerRow = 3;
             r.LeftMargin = 0.325f;
             r.VerticalSpace = 33.5f;
         }},
        {"Text6 fails after the others converted",
         {{"Text1", "1"}, {"Text2", "12"}, {"Text3", "5"}, {"Text4", "6"}, {"Text5", "7"}, {"Text6", ""}},
         false,
         [](auto& r) {
             r.LabelsPerRow = 1;
             r.TotalRows = 12;
             r.TopMargin = 5;
             r.LeftMargin = 6;
             r.HorizontalSpace = 7;
         }},
    };
    for (const OkCase& row : rows)
        runOkCase(quarnelProfile(), kQuarnelFile, kQuarnelRecord, row);
    ProgramFiles files(quarnelProfile(), kQuarnelFile);
    Parametri dialog(files.profile());
    EXPECT_EQ(dialog.findChild<QLineEdit*>(QStringLiteral("Text8")), nullptr);
    button(dialog, "Command1")->click();
    EXPECT_EQ(files.content().count(','), 6) << "seven values";
}

TEST_P(InLocale, TheOtherDecimalMarkIsRefused) {
    // Under a decimal comma a full stop groups thousands: "0.325" must not become 325.
    const bool comma = QLocale().decimalPoint() == QStringLiteral(",");
    ProgramFiles files(lintraProfile(), kLintraFile);
    MessageBoxAnswerer answerer;
    Parametri dialog(files.profile());
    dialog.show();
    box(dialog, "Text8")->setText(comma ? QStringLiteral("0.325") : QStringLiteral("0,325"));
    button(dialog, "Command1")->click();
    EXPECT_EQ(answerer.seen.size(), 1u);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(files.content(), kLintraFile);
}

TEST_P(InLocale, RandomFloatsStoreExactlyWhatWasShown) {
    std::mt19937 random(6);
    std::uniform_int_distribution<uint32_t> bits;
    const auto randomFloat = [&] {
        for (;;) {
            const float f = std::bit_cast<float>(bits(random));
            if (std::isfinite(f))
                return f;
        }
    };
    for (int n = 0; n < 40; ++n) {
        SettingsRecord record{int16_t(n - 20),
                              int16_t(n * 7),
                              randomFloat(),
                              randomFloat(),
                              randomFloat(),
                              randomFloat(),
                              QStringLiteral("/data/random.txt"),
                              randomFloat()};
        ProgramFiles files(lintraProfile(), Module1::formatSettingsLine(record, true));
        MessageBoxAnswerer answerer;
        Parametri dialog(files.profile());
        dialog.show();
        button(dialog, "Command1")->click();
        EXPECT_TRUE(answerer.seen.empty()) << box(dialog, "Text3")->text().toStdString();
        if (Module1::kLineThicknessFloor > record.LineThickness)
            record.LineThickness = Module1::kLineThicknessFloor;
        expectSameRecord(Module1::Settings, record, "row " + std::to_string(n));
        expectSameRecord(files.saved(), record, "file of row " + std::to_string(n));
    }
}

TEST_P(InLocale, FileDialogCancelEmptiesTheFileBoxAndOkSavesAnEmptyPath) {
    ProgramFiles files(lintraProfile(), kLintraFile);
    ScriptedCommonDialogBackend script;
    script.openAnswers = {std::nullopt};
    ScopedCommonDialogBackend scripted(script);
    Parametri dialog(files.profile());
    dialog.show();
    button(dialog, "Command2")->click();
    EXPECT_EQ(script.openCalls, 1);
    EXPECT_EQ(script.lastFlags, 4);
    EXPECT_EQ(box(dialog, "Text7")->text(), QString());
    EXPECT_EQ(Module1::Settings.DataFile, kLintraRecord.DataFile) << "DataFile changes only at OK";
    button(dialog, "Command1")->click();
    EXPECT_EQ(Module1::Settings.DataFile, QString());
    EXPECT_EQ(files.content(), "3,8,12.5,7.25,2.5,36.125,0.5,\"\"\r\n");
}

TEST_P(InLocale, FileDialogChoiceFillsTheFileBoxAndCancelKeepsTheFile) {
    ProgramFiles files(lintraProfile(), kLintraFile);
    ScriptedCommonDialogBackend script;
    script.openAnswers = {QStringLiteral("/data/first.txt"), QStringLiteral("/data/second, with comma.txt")};
    ScopedCommonDialogBackend scripted(script);
    Parametri dialog(files.profile());
    dialog.show();
    button(dialog, "Command2")->click();
    EXPECT_EQ(box(dialog, "Text7")->text(), QStringLiteral("/data/first.txt"));
    button(dialog, "Command2")->click();
    EXPECT_EQ(box(dialog, "Text7")->text(), QStringLiteral("/data/second, with comma.txt"));
    box(dialog, "Text1")->setText(QStringLiteral("6"));
    button(dialog, "Command3")->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(files.content(), kLintraFile);
    expectSameRecord(Module1::Settings, kLintraRecord, "Cancel converts nothing");
}

TEST_P(InLocale, EveryOpeningShowsTheFileValuesAfterAFailedOk) {
    ProgramFiles files(lintraProfile(), kLintraFile);
    MessageBoxAnswerer answerer;
    for (int opening = 0; opening < 2; ++opening) {
        Parametri dialog(files.profile());
        dialog.show();
        EXPECT_EQ(box(dialog, "Text1")->text(), QStringLiteral("3")) << opening;
        EXPECT_EQ(box(dialog, "Text2")->text(), QStringLiteral("8")) << opening;
        EXPECT_EQ(box(dialog, "Text3")->text(), inLocale("12.5")) << opening;
        box(dialog, "Text1")->setText(QStringLiteral("5"));
        box(dialog, "Text2")->setText(QStringLiteral("6"));
        box(dialog, "Text3")->setText(QStringLiteral("x"));
        button(dialog, "Command1")->click();
        EXPECT_EQ(Module1::Settings.LabelsPerRow, 5) << "kept in memory for printing";
        EXPECT_EQ(Module1::Settings.TotalRows, 6);
        button(dialog, "Command3")->click();
        EXPECT_EQ(Module1::Settings.LabelsPerRow, 5) << "Cancel leaves them in effect";
    }
    EXPECT_EQ(answerer.seen.size(), 2u);
    EXPECT_EQ(files.content(), kLintraFile);
}

TEST_P(InLocale, EnterAndEscInABoxNeitherSaveNorClose) {
    ProgramFiles files(lintraProfile(), kLintraFile);
    MessageBoxAnswerer answerer;
    Parametri dialog(files.profile());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    for (const char* name : {"Text1", "Text3", "Text7", "Text8"}) {
        QLineEdit* b = box(dialog, name);
        b->setFocus();
        for (const auto key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
            QTest::keyClick(b, key);
            EXPECT_TRUE(dialog.isVisible()) << name << " key " << key;
        }
    }
    EXPECT_EQ(dialog.result(), 0);
    EXPECT_TRUE(answerer.seen.empty());
    EXPECT_EQ(files.content(), kLintraFile);
}

TEST_P(InLocale, ACommandLineShowsInTheFileBoxAndOkSavesIt) {
    ProgramFiles files(lintraProfile(), kLintraFile);
    Module1::CommandLine = QStringLiteral("  /data/from the command line.txt  ");
    Parametri dialog(files.profile());
    EXPECT_EQ(box(dialog, "Text7")->text(), QStringLiteral("/data/from the command line.txt"));
    button(dialog, "Command1")->click();
    EXPECT_EQ(files.content(), "3,8,12.5,7.25,2.5,36.125,0.5,\"/data/from the command line.txt\"\r\n");
    Module1::CommandLine.clear();
}

TEST_P(InLocale, ALongPathIsKeptWhole) {
    const QString path = QStringLiteral("/data/") + QString(40000, u'p') + QStringLiteral(".txt");
    ProgramFiles files(lintraProfile(), "1,1,25,25,0,0,0.325,\"" + path.toLatin1() + "\"\r\n");
    Parametri dialog(files.profile());
    EXPECT_EQ(box(dialog, "Text7")->text(), path);
    button(dialog, "Command1")->click();
    EXPECT_EQ(files.saved().DataFile, path);
}

TEST_P(InLocale, AWindowManagerCloseIsCancel) {
    ProgramFiles files(lintraProfile(), kLintraFile);
    Parametri dialog(files.profile());
    box(dialog, "Text1")->setText(QStringLiteral("5"));
    QTimer::singleShot(0, &dialog, [&] {
        EXPECT_EQ(QApplication::activeModalWidget(), &dialog);
        EXPECT_EQ(dialog.focusWidget(), box(dialog, "Text1")) << "focus starts in Text1";
        dialog.close();
    });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_EQ(files.content(), kLintraFile);
    EXPECT_EQ(Module1::Settings.LabelsPerRow, 3);
}

TEST_P(InLocale, AFailedSaveIsReportedAndTheDialogCloses) {
    ProgramFiles files(lintraProfile(), kLintraFile);
    Parametri dialog(files.profile());
    dialog.show();
    QTemporaryDir elsewhere;
    Module1::SettingsPath = elsewhere.filePath(QStringLiteral("missing folder/lintra.inf"));
    box(dialog, "Text1")->setText(QStringLiteral("9"));
    MessageBoxAnswerer answerer;
    button(dialog, "Command1")->click();
    ASSERT_EQ(answerer.seen.size(), 1u);
    EXPECT_TRUE(answerer.seen[0].text.contains(QStringLiteral("Impostazioni non salvate")))
        << answerer.seen[0].text.toStdString();
    EXPECT_TRUE(answerer.seen[0].text.contains(QDir::toNativeSeparators(Module1::SettingsPath)));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(Module1::Settings.LabelsPerRow, 9) << "the new values hold in memory";
}

TEST_P(InLocale, TheFirstOkMakesTheConfigurationFolderOfAnInstalledProgram) {
    // The installed program's SettingsPath: the configuration home's file, its folder not there yet.
    QTemporaryDir dir;
    const bool hadXdg = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    const QByteArray oldXdg = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath("config")));
    const AppProfile profile = quarnelProfile();
    Module1::Profile = &profile;
    Module1::CommandLine.clear();
    Module1::SettingsPath = dir.filePath("config/quarnel/quarnel.inf");
    {
        Parametri dialog(profile);
        dialog.show();
        box(dialog, "Text1")->setText(QStringLiteral("3"));
        MessageBoxAnswerer answerer;
        button(dialog, "Command1")->click();
        EXPECT_TRUE(answerer.seen.empty()) << answerer.seen[0].text.toStdString();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    QFile file(Module1::SettingsPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "no settings file in the new folder";
    EXPECT_EQ(file.readAll(), "3,1,25,25,0,0,\"" + Module1::examplePath().toLocal8Bit() + "\"\r\n");
    Module1::Profile = nullptr;
    if (hadXdg)
        qputenv("XDG_CONFIG_HOME", oldXdg);
    else
        qunsetenv("XDG_CONFIG_HOME");
}

// The controls as the programs' form tables give them: tab index, name, caption, left, top, width, height.
struct ExpectedControl {
    int tabIndex;
    const char* name;
    const char* caption; // nullptr for text boxes
    int left, top, width, height;
};

const ExpectedControl kLintraTable[] = {
    {0, "Label1", "Labels per row/Numero di etichette per riga", 120, 120, 3015, 495},
    {1, "Text1", nullptr, 3120, 120, 855, 375},
    {2, "Label2", "Total rows/Numero di righe", 120, 720, 3015, 375},
    {3, "Text2", nullptr, 3120, 720, 855, 375},
    {4, "Label3", "Top margin/Margine superiore (mm)", 120, 1200, 3015, 615},
    {5, "Text3", nullptr, 3120, 1200, 855, 375},
    {6, "Label4", "Left margin/Margine sinistro (mm)", 120, 1800, 3015, 615},
    {7, "Text4", nullptr, 3120, 1800, 855, 375},
    {8, "Label5", "Horizontal space/Spazio orizzontale (mm)", 120, 2400, 3015, 495},
    {9, "Text5", nullptr, 3120, 2400, 855, 375},
    {10, "Label6", "Vertical space/Spazio verticale (mm)", 120, 3000, 3015, 495},
    {11, "Text6", nullptr, 3120, 3000, 855, 375},
    {12, "Command1", "&OK", 6720, 4920, 1215, 495},
    {13, "Text7", nullptr, 3120, 4200, 4335, 375},
    {14, "Label7", "File/Archivio", 120, 4200, 3015, 375},
    {15, "Command2", "..", 7560, 4200, 375, 375},
    {16, "Text8", nullptr, 3120, 3600, 855, 375},
    {17, "Label8", "Line thickness/Spessore linee (mm)", 120, 3600, 2895, 495},
    {18, "Command3", "&Cancel/Annulla", 5400, 4920, 1215, 495},
};

const ExpectedControl kQuarnelTable[] = {
    {0, "Label1", "Labels per row/Etichette per riga", 120, 120, 2775, 495},
    {1, "Text1", nullptr, 3120, 120, 855, 375},
    {2, "Label2", "Total rows/Numero di righe", 120, 720, 3015, 375},
    {3, "Text2", nullptr, 3120, 720, 855, 375},
    {4, "Label3", "Top margin/Margine superiore (mm)", 120, 1200, 3015, 615},
    {5, "Text3", nullptr, 3120, 1200, 855, 375},
    {6, "Label4", "Left margin/Margine sinistro (mm)", 120, 1920, 3015, 495},
    {7, "Text4", nullptr, 3120, 1920, 855, 375},
    {8, "Label5", "Horizontal space/Spazio orizzontale (mm)", 120, 2520, 3015, 495},
    {9, "Text5", nullptr, 3120, 2520, 855, 375},
    {10, "Label6", "Vertical space/Spazio verticale (mm)", 120, 3240, 3015, 495},
    {11, "Text6", nullptr, 3120, 3240, 855, 375},
    {12, "Command1", "&OK", 6600, 4920, 1335, 495},
    {13, "Text7", nullptr, 3120, 3840, 4335, 375},
    {14, "Label7", "File/Archivio", 120, 3840, 3015, 375},
    {15, "Command2", "..", 7560, 3840, 375, 375},
    {16, "Command3", "&Cancel/Annulla", 5160, 4920, 1335, 495},
};

void checkForm(const AppProfile& profile, std::span<const ExpectedControl> table) {
    installFontSubstitutions();
    ProgramFiles files(profile, QByteArray());
    Parametri dialog(files.profile());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const std::string program = profile.programName.toStdString();
    const auto px = [&](int twips, int dpi) { return int(std::lround(twips * dpi / 1440.0)); };
    const int dpiX = dialog.logicalDpiX();
    const int dpiY = dialog.logicalDpiY();

    EXPECT_EQ(dialog.objectName(), QStringLiteral("Parametri"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Paramters/Parametri")) << "spelt as the programs show it";
    // The design's 5415 twips and one row below them for the sheet list.
    const QSize client(px(7965, dpiX), px(5415 + 600, dpiY));
    EXPECT_EQ(dialog.size(), client) << program;
    EXPECT_EQ(dialog.minimumSize(), client) << "not resizable";
    EXPECT_EQ(dialog.maximumSize(), client) << "not resizable";
    const Qt::WindowFlags flags = dialog.windowFlags();
    EXPECT_TRUE(flags & Qt::WindowTitleHint);
    for (const auto hint : {Qt::WindowSystemMenuHint, Qt::WindowCloseButtonHint, Qt::WindowMinimizeButtonHint,
                            Qt::WindowMaximizeButtonHint, Qt::WindowContextHelpButtonHint})
        EXPECT_FALSE(flags & hint) << program << " hint " << hint;
    if (const QScreen* screen = dialog.screen())
        EXPECT_LE((dialog.frameGeometry().center() - screen->availableGeometry().center()).manhattanLength(),
                  2)
            << program << ": centred on the screen";

    QFont boxFont(QStringLiteral("MS Sans Serif"));
    boxFont.setPointSizeF(9.75);
    boxFont.setBold(true);
    std::vector<QString> focusOrder;
    for (const ExpectedControl& c : table) {
        const std::string where = program + " " + c.name;
        auto* widget = dialog.findChild<QWidget*>(QLatin1String(c.name));
        ASSERT_NE(widget, nullptr) << where;
        EXPECT_EQ(widget->geometry(),
                  QRect(px(c.left, dpiX), px(c.top, dpiY), px(c.width, dpiX), px(c.height, dpiY)))
            << where;
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            EXPECT_EQ(label->text(), QString::fromUtf8(c.caption)) << where;
            EXPECT_EQ(label->font(), boxFont) << where;
            EXPECT_TRUE(label->wordWrap()) << where;
            // Shown in full: the wrapped caption fits its box and no word is wider than the box.
            EXPECT_EQ(QFontInfo(label->font()).family(), QStringLiteral("Liberation Sans")) << where;
            EXPECT_LE(label->heightForWidth(label->width()), label->height()) << where;
            const QFontMetrics metrics(label->font());
            for (const QString& word : label->text().split(u' '))
                EXPECT_LE(metrics.horizontalAdvance(word), label->contentsRect().width())
                    << where << " " << word.toStdString();
        } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            EXPECT_EQ(c.caption, nullptr) << where;
            EXPECT_EQ(edit->font(), boxFont) << where;
            EXPECT_EQ(edit->isReadOnly(), QString::fromLatin1(c.name) == QStringLiteral("Text7")) << where;
            EXPECT_EQ(edit->maxLength(), std::numeric_limits<int>::max()) << where << ": no length limit";
            EXPECT_EQ(edit->validator(), nullptr) << where << ": no input filter";
            focusOrder.push_back(edit->objectName());
        } else if (auto* push = qobject_cast<QPushButton*>(widget)) {
            EXPECT_EQ(push->text(), QString::fromUtf8(c.caption)) << where;
            EXPECT_FALSE(push->isDefault()) << where;
            EXPECT_FALSE(push->autoDefault()) << where;
            QFont formFont(QStringLiteral("MS Sans Serif"));
            formFont.setPointSizeF(8.25);
            EXPECT_EQ(push->font(), formFont) << where << ": the form's default font";
            QStyleOptionButton option;
            option.initFrom(push);
            option.text = push->text();
            const QRect contents =
                push->style()->subElementRect(QStyle::SE_PushButtonContents, &option, push);
            const QString shown = QString(push->text()).remove(u'&');
            EXPECT_LE(QFontMetrics(push->font()).horizontalAdvance(shown), contents.width())
                << where << ": caption in full";
            focusOrder.push_back(push->objectName());
        } else {
            ADD_FAILURE() << where << " is neither label, text box nor button";
        }
    }
    // Below them the sheet list, an editable box its label's Alt+S reaches, last in the tab order.
    auto* sheetLabel = dialog.findChild<QLabel*>(QStringLiteral("SheetLabel"));
    auto* sheetList = dialog.findChild<QComboBox*>(QStringLiteral("SheetList"));
    ASSERT_NE(sheetLabel, nullptr) << program;
    ASSERT_NE(sheetList, nullptr) << program;
    EXPECT_EQ(sheetLabel->text(), QStringLiteral("&Sheet/Foglio"));
    EXPECT_EQ(sheetLabel->buddy(), sheetList);
    EXPECT_EQ(sheetLabel->geometry(), QRect(px(120, dpiX), px(5520, dpiY), px(3015, dpiX), px(375, dpiY)));
    EXPECT_EQ(sheetList->geometry(), QRect(px(3120, dpiX), px(5520, dpiY), px(4815, dpiX), px(375, dpiY)));
    EXPECT_TRUE(sheetList->isEditable());
    EXPECT_EQ(sheetList->currentText(), QString()) << "no sheet chosen on opening";
    EXPECT_GT(sheetList->count(), 10) << "the built-in catalogue";
    EXPECT_EQ(sheetList->findText("a4-3x7-63.5x38.1  L7160, J8160"), 1);
    focusOrder.push_back(sheetList->objectName());
    // Exactly the table's controls and the sheet row: nothing more, so quarnel has no Label8 and Text8.
    EXPECT_EQ(dialog.findChildren<QLabel*>(Qt::FindDirectChildrenOnly).size() +
                  dialog.findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly).size() +
                  dialog.findChildren<QPushButton*>(Qt::FindDirectChildrenOnly).size(),
              qsizetype(std::size(table)) + 1)
        << program;

    // The focus chain from Text1 visits the focusable controls in tab-index order and comes back round.
    std::vector<QString> chain;
    QWidget* w = box(dialog, "Text1");
    for (int guard = 0; guard < 100; ++guard) {
        if ((w->focusPolicy() & Qt::TabFocus) && w->parentWidget() == &dialog)
            chain.push_back(w->objectName());
        w = w->nextInFocusChain();
        if (w == box(dialog, "Text1"))
            break;
    }
    EXPECT_EQ(chain, focusOrder) << program;
    EXPECT_EQ(dialog.focusWidget(), box(dialog, "Text1")) << program << ": focus starts in Text1";
    QTest::keyClick(&dialog, Qt::Key_S, Qt::AltModifier);
    EXPECT_EQ(dialog.focusWidget(), sheetList) << program << ": Alt+S";
}

TEST(ParametriForm, Lintra) {
    checkForm(lintraProfile(), kLintraTable);
}
TEST(ParametriForm, Quarnel) {
    checkForm(quarnelProfile(), kQuarnelTable);
}

TEST(ParametriForm, AProfileWithoutALayoutGetsTheOneMatchingItsRecord) {
    AppProfile lintra = lintraProfile();
    lintra.parametriLayout = nullptr;
    AppProfile quarnel = quarnelProfile();
    quarnel.parametriLayout = nullptr;
    EXPECT_EQ(&parametriLayoutFor(lintra), &kLintraParametri);
    EXPECT_EQ(&parametriLayoutFor(quarnel), &kQuarnelParametri);
}

} // namespace
