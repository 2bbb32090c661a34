// Printer profiles: queue names that may become file names, where the files go, what they hold and how a
// profile is shown.
#include "frame/settings/printer_profile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// XDG_CONFIG_HOME pointed at a fresh folder for one test.
class ProfileHome : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        saved_ = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir_.path()));
    }
    void TearDown() override { qputenv("XDG_CONFIG_HOME", saved_); }
    QString folder() const { return dir_.path() + "/labelsheets/printers"; }
    void write(const QString& queue, const QByteArray& text) {
        ASSERT_TRUE(QDir().mkpath(folder()));
        QFile f(folder() + "/" + queue);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    QTemporaryDir dir_;
    QByteArray saved_;
};

} // namespace

TEST(PrinterProfile, QueueNamesThatCannotNameAFile) {
    struct Case {
        QString name;
        bool refused;
    };
    const Case cases[] = {
        {"Office", false},
        {"HP_LaserJet-4.2", false},
        {"Büro Drucker", false},
        {"..x", false}, // a name that begins with dots stays in the folder
        {"", true},
        {".", true},
        {"..", true},
        {"a/b", true},
        {"../../.bashrc", true},
        {"/etc/passwd", true},
        {QString("a") + QChar(0) + "b", true},
        {"a\nb", true},
        {"a\tb", true},
        {"a\x7f", true},
        {QString("a") + QChar(0x9b) + "b", true}, // C1: a terminal's CSI
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(queueNameRefusal(c.name).has_value(), c.refused);
    }
}

TEST_F(ProfileHome, IsKeptUnderTheConfigurationHomeAndReadBack) {
    EXPECT_EQ(printerProfileFolder(), folder());
    EXPECT_FALSE(loadPrinterProfile("Office").has_value()) << "no profile yet";
    // Offsets are floats, as the command line reads them.
    const PrinterProfile profile{double(-1.2f), double(0.7f), 0.085, 300};
    savePrinterProfile("Office", profile);
    EXPECT_TRUE(QFile::exists(folder() + "/Office"));
    EXPECT_EQ(loadPrinterProfile("Office"), profile);
    // Saving again replaces the whole profile.
    savePrinterProfile("Office", PrinterProfile{0.25, 0, 0, 0});
    EXPECT_EQ(loadPrinterProfile("Office"), (PrinterProfile{0.25, 0, 0, 0}));
    // A name that would leave the folder is refused, and nothing is written anywhere.
    EXPECT_THROW(savePrinterProfile("../escape", profile), PrinterProfileError);
    EXPECT_FALSE(QFile::exists(dir_.path() + "/labelsheets/escape"));
    EXPECT_FALSE(loadPrinterProfile("../escape").has_value());
}

TEST_F(ProfileHome, WithoutXdgConfigHomeLivesInDotConfig) {
    qputenv("XDG_CONFIG_HOME", "relative/folder"); // not absolute: ignored, as the XDG rules say
    EXPECT_EQ(printerProfileFolder(), QDir::homePath() + "/.config/labelsheets/printers");
}

TEST_F(ProfileHome, AFileThatIsNoProfileIsAnError) {
    const QByteArray bad[] = {"offset-x = left\n", "offset-x\n", "snap-dpi = 20\n", "snap-dpi = 300.55\n",
                              "bar-width-reduction = -0.1\n", "offset-y = nan\n", "offset-y = inf\n"};
    for (const QByteArray& text : bad) {
        SCOPED_TRACE(text.toStdString());
        write("Bad", text);
        try {
            loadPrinterProfile("Bad");
            ADD_FAILURE() << "accepted";
        } catch (const PrinterProfileError& e) {
            EXPECT_TRUE(e.message.contains(folder() + "/Bad")) << e.message.toStdString();
            EXPECT_TRUE(e.message.contains("line 1")) << e.message.toStdString();
        }
    }
    // Comments, blank lines, spaces and names of later versions are fine.
    write("Good", "# made by hand\n\n  offset-y=0.5  \nink-spread = 2\nsnap-dpi = 203\n");
    EXPECT_EQ(loadPrinterProfile("Good"), (PrinterProfile{0, 0.5, 0, 203}));
    // A head of 8 dots a mm is 203.2 dpi: tenths of a dpi are kept.
    write("Head", "snap-dpi = 203.2\n");
    EXPECT_EQ(loadPrinterProfile("Head"), (PrinterProfile{0, 0, 0, 203.2}));
}

TEST_F(ProfileHome, ValuesOutsideAPrintersRangeAreRefusedNamingKeyAndValue) {
    // A cut or hand-made file: offsets a printer cannot be off by, a reduction wider than any bar, a
    // resolution no printer has. Each is refused, naming the key and the value, never printed blank.
    struct Case {
        QByteArray text;
        const char* expected; // after "line N: "
    } cases[] = {
        {"offset-x = 3.4e38\n", "offset-x 3.4e+38 is outside -100..100 mm"},
        {"offset-x = 100000\n", "offset-x 100000 is outside -100..100 mm"},
        {"offset-y = -100.5\n", "offset-y -100.5 is outside -100..100 mm"},
        {"bar-width-reduction = 10\n", "bar-width-reduction 10 is outside 0..10 mm"},
        {"snap-dpi = 71\n", "snap-dpi 71 is outside 72..4800 (0: no snapping)"},
        {"snap-dpi = 4801\n", "snap-dpi 4801 is outside 72..4800 (0: no snapping)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        write("Bad", c.text);
        try {
            loadPrinterProfile("Bad");
            ADD_FAILURE() << "accepted";
        } catch (const PrinterProfileError& e) {
            EXPECT_EQ(e.message, "printer profile " + folder() + "/Bad: line 1: " + c.expected);
            EXPECT_TRUE(e.refusedValue());
        }
    }
    // The edges themselves are a printer's.
    write("Edge", "offset-x = -100\noffset-y = 100\nbar-width-reduction = 0\nsnap-dpi = 72\n");
    EXPECT_EQ(loadPrinterProfile("Edge"), (PrinterProfile{-100, 100, 0, 72}));
    // Nor is such a profile saved.
    try {
        savePrinterProfile("Office", {150, 0, 0, 0});
        ADD_FAILURE() << "saved";
    } catch (const PrinterProfileError& e) {
        EXPECT_EQ(e.message, "printer profile of Office: offset-x 150 is outside -100..100 mm");
    }
    EXPECT_FALSE(QFile::exists(folder() + "/Office"));
}

TEST_F(ProfileHome, UnknownNamesAreWarnedByName) {
    write("Typo", "offset_x = 1.5\noffset-y = 2\nink-spread = 2\n");
    QStringList warnings;
    EXPECT_EQ(loadPrinterProfile("Typo", &warnings), (PrinterProfile{0, 2, 0, 0}));
    const QString file = "printer profile " + folder() + "/Typo: ";
    EXPECT_EQ(warnings, (QStringList{file + "line 1: unknown name 'offset_x', ignored",
                                     file + "line 3: unknown name 'ink-spread', ignored"}));
}

TEST(PrinterProfile, IsShownAsTheOptionsItStandsFor) {
    EXPECT_EQ(profileOptions({double(-1.2f), double(0.7f), 0.085, 300}),
              "--offset-x -1.20 --offset-y 0.70 --bar-width-reduction 0.085 --snap-dpi 300");
    EXPECT_EQ(profileOptions({0, -0.0, 0, 0}), "--offset-x 0.00 --offset-y 0.00 --bar-width-reduction 0.00");
    EXPECT_EQ(profileOptions({double(12.3456f), 3, 0.1, 203}),
              "--offset-x 12.3456 --offset-y 3.00 --bar-width-reduction 0.10 --snap-dpi 203");
}
