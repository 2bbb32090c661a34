// Where the settings file and the example data are looked for: the decision for each kind of place, the facts
// read from the system (writable folders as an unprivileged user), the configuration folder made on save.
#include "frame/settings/program_profiles.h"
#include "frame/settings/settings_location.h"
#include "support/child_test.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using Module1::SettingsPlace;

namespace {

const AppProfile kLintra = lintraProfile();
const AppProfile kQuarnel = quarnelProfile();

mode_t modeOf(const QString& path) {
    struct stat st {};
    EXPECT_EQ(stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st.st_mode & 07777;
}

void writeFile(const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
}

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<QByteArray> value) : name_(name) {
        if (qEnvironmentVariableIsSet(name))
            old_ = qgetenv(name);
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            qputenv(name_, *old_);
        else
            qunsetenv(name_);
    }

private:
    const char* name_;
    std::optional<QByteArray> old_;
};

} // namespace

TEST(SettingsLocation, EachPlaceDecidesThePath) {
    struct Case {
        const char* what;
        const AppProfile* profile;
        bool fileBeside, writable, installed;
        const char* xdg;
        const char* home;
        const char* expected;
    } cases[] = {
        {"build tree: writable, no file yet", &kLintra, false, true, false, "", "/home/u",
         "/opt/b/lintra.inf"},
        {"a file beside a read-only executable", &kLintra, true, false, false, "", "/home/u",
         "/opt/b/lintra.inf"},
        {"a file beside the installed executable", &kLintra, true, true, true, "", "/home/u",
         "/opt/b/lintra.inf"},
        {"read-only folder, no file: ~/.config", &kLintra, false, false, false, "", "/home/u",
         "/home/u/.config/lintra/lintra.inf"},
        {"quarnel alike", &kQuarnel, false, false, false, "", "/home/u",
         "/home/u/.config/quarnel/quarnel.inf"},
        {"XDG_CONFIG_HOME wins over HOME", &kLintra, false, false, false, "/cfg", "/home/u",
         "/cfg/lintra/lintra.inf"},
        {"a trailing slash is not doubled", &kLintra, false, false, false, "/cfg/", "/home/u",
         "/cfg/lintra/lintra.inf"},
        {"a relative XDG_CONFIG_HOME is ignored", &kLintra, false, false, false, "cfg", "/home/u",
         "/home/u/.config/lintra/lintra.inf"},
        {"XDG_CONFIG_HOME without a home", &kLintra, false, false, false, "/cfg", "",
         "/cfg/lintra/lintra.inf"},
        {"root in the installed folder: not beside", &kLintra, false, true, true, "", "/root",
         "/root/.config/lintra/lintra.inf"},
        {"no home known: beside, where the save says why it fails", &kLintra, false, false, false, "", "",
         "/opt/b/lintra.inf"},
        {"a relative home is no home", &kQuarnel, false, false, false, "", "home/u", "/opt/b/quarnel.inf"},
    };
    for (const Case& c : cases) {
        SettingsPlace place;
        place.executableDir = QStringLiteral("/opt/b");
        place.settingsFileName = c.profile->settingsFileName;
        place.programName = c.profile->programName;
        place.fileBesideExecutable = c.fileBeside;
        place.executableDirWritable = c.writable;
        place.executableDirInstalled = c.installed;
        place.xdgConfigHome = QString::fromLatin1(c.xdg);
        place.home = QString::fromLatin1(c.home);
        EXPECT_EQ(Module1::decideSettingsPath(place), QString::fromLatin1(c.expected)) << c.what;
    }
}

TEST(SettingsLocation, PlaceReadsTheFileTheEnvironmentAndTheInstalledFolder) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        const ScopedEnv xdg("XDG_CONFIG_HOME", "/x/config");
        const ScopedEnv home("HOME", "/x/home");
        const SettingsPlace place = Module1::settingsPlace(kQuarnel, dir.path());
        EXPECT_EQ(place.executableDir, dir.path());
        EXPECT_EQ(place.settingsFileName, "quarnel.inf");
        EXPECT_EQ(place.programName, "quarnel");
        EXPECT_FALSE(place.fileBesideExecutable);
        EXPECT_TRUE(place.executableDirWritable) << "the test's own temporary folder";
        EXPECT_FALSE(place.executableDirInstalled);
        EXPECT_EQ(place.xdgConfigHome, "/x/config");
        EXPECT_EQ(place.home, "/x/home");
    }
    writeFile(dir.filePath("quarnel.inf"));
    EXPECT_TRUE(Module1::settingsPlace(kQuarnel, dir.path()).fileBesideExecutable);
    EXPECT_FALSE(Module1::settingsPlace(kLintra, dir.path()).fileBesideExecutable)
        << "lintra's file is another";
    ASSERT_TRUE(QDir().mkpath(dir.filePath("folder/lintra.inf")));
    EXPECT_FALSE(Module1::settingsPlace(kLintra, dir.filePath("folder")).fileBesideExecutable)
        << "a folder is no settings file";

    // Without $HOME (or with a relative one) the user's home comes from the password database.
    const QString home = QString::fromLocal8Bit(qgetenv("HOME"));
    for (const std::optional<QByteArray>& value :
         {std::optional<QByteArray>(), std::optional<QByteArray>("rel")}) {
        const ScopedEnv unset("HOME", value);
        const QString found = Module1::settingsPlace(kLintra, dir.path()).home;
        EXPECT_TRUE(found.startsWith(u'/')) << found.toStdString();
    }

    // The configured install folder, also reached through a link, is the installed one.
    const QString bin = Module1::installedBinDir();
    ASSERT_TRUE(QFileInfo(bin).isDir())
        << "the configured install folder " << bin.toStdString() << " does not exist on this machine";
    EXPECT_TRUE(Module1::settingsPlace(kLintra, bin).executableDirInstalled);
    ASSERT_TRUE(QFile::link(bin, dir.filePath("bin-link")));
    EXPECT_TRUE(Module1::settingsPlace(kLintra, dir.filePath("bin-link")).executableDirInstalled);
}

// Permission bits bind only an unprivileged user: the child runs as nobody when the tests run as root.
CHILD_TEST(SettingsLocationChild, TellsWritableFolders) {
    const QString readOnly = qEnvironmentVariable("LABELS_READ_ONLY");
    const QString own = qEnvironmentVariable("LABELS_OWN");
    ASSERT_FALSE(readOnly.isEmpty() || own.isEmpty());
    EXPECT_FALSE(Module1::settingsPlace(kLintra, readOnly).executableDirWritable);
    EXPECT_TRUE(Module1::settingsPlace(kLintra, own).executableDirWritable);

    // The installed program's case: no file, a folder it may not write: the configuration home.
    const ScopedEnv xdg("XDG_CONFIG_HOME", "/x/config");
    EXPECT_EQ(Module1::decideSettingsPath(Module1::settingsPlace(kLintra, readOnly)),
              "/x/config/lintra/lintra.inf");
    EXPECT_EQ(Module1::decideSettingsPath(Module1::settingsPlace(kLintra, own)), own + "/lintra.inf");
}

TEST(SettingsLocation, AFolderTheUserMayNotWriteIsNotWritable) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_EQ(chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const QString readOnly = dir.filePath("read-only"), own = dir.filePath("own");
    ASSERT_TRUE(QDir().mkpath(readOnly) && QDir().mkpath(own));
    ASSERT_EQ(chmod(QFile::encodeName(readOnly).constData(), 0555), 0);
    giveToChildUser(own);
    QProcessEnvironment env;
    env.insert("LABELS_READ_ONLY", readOnly);
    env.insert("LABELS_OWN", own);
    const ChildOutcome child =
        runChildTest("SettingsLocationChild.TellsWritableFolders", env, ChildUser::Unprivileged);
    EXPECT_TRUE(child.passed) << child.output.constData();
    chmod(QFile::encodeName(readOnly).constData(), 0755);
}

TEST(SettingsLocation, TheConfigurationFolderIsMadeOnlyForTheConfigurationFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString config = dir.filePath("config");
    const ScopedEnv xdg("XDG_CONFIG_HOME", QFile::encodeName(config));
    Module1::Profile = &kLintra;

    // Any other path: nothing is made, even where its folder is missing.
    Module1::SettingsPath = dir.filePath("elsewhere/lintra.inf");
    EXPECT_TRUE(Module1::makeSettingsFolder().ok);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("elsewhere")));
    EXPECT_FALSE(QFileInfo::exists(config));

    // The configuration file: its folders are made private to the user, and again is harmless.
    Module1::SettingsPath = config + "/lintra/lintra.inf";
    for (int round = 0; round < 2; ++round) {
        const Module1::SaveResult made = Module1::makeSettingsFolder();
        EXPECT_TRUE(made.ok) << made.error.toStdString();
        ASSERT_TRUE(QFileInfo(config + "/lintra").isDir());
        EXPECT_EQ(modeOf(config), 0700u);
        EXPECT_EQ(modeOf(config + "/lintra"), 0700u);
        EXPECT_FALSE(QFileInfo::exists(Module1::SettingsPath)) << "the file itself is the save's";
    }

    // A file where a folder should be: the failure names that place and the system's reason.
    const QString blocked = dir.filePath("blocked");
    writeFile(blocked);
    const ScopedEnv blockedXdg("XDG_CONFIG_HOME", QFile::encodeName(blocked));
    Module1::SettingsPath = blocked + "/lintra/lintra.inf";
    const Module1::SaveResult failed = Module1::makeSettingsFolder();
    EXPECT_FALSE(failed.ok);
    EXPECT_TRUE(failed.error.startsWith(blocked + "/lintra: ")) << failed.error.toStdString();
    EXPECT_TRUE(failed.error.contains("Not a directory")) << failed.error.toStdString();
    Module1::Profile = nullptr;
}

TEST(SettingsLocation, TheExampleBesideTheExecutableElseTheInstalledOne) {
    // The install layout of GNUInstallDirs: bin/ and share/labelsheets/examples/<program>/.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString bin = dir.filePath("bin");
    const QString installed = dir.filePath("share/labelsheets/examples/lintra/example.txt");
    ASSERT_TRUE(QDir().mkpath(bin));
    EXPECT_EQ(Module1::decideExamplePath(bin, "lintra"), bin + "/example.txt") << "neither: beside";

    ASSERT_TRUE(QDir().mkpath(QFileInfo(installed).path()));
    writeFile(installed);
    EXPECT_EQ(Module1::decideExamplePath(bin, "lintra"), installed) << "only the installed one";
    EXPECT_EQ(Module1::decideExamplePath(bin, "quarnel"), bin + "/example.txt")
        << "lintra's is not quarnel's";
    EXPECT_EQ(Module1::decideExamplePath(bin, QString()), bin + "/example.txt") << "no program known";

    writeFile(bin + "/example.txt");
    EXPECT_EQ(Module1::decideExamplePath(bin, "lintra"), bin + "/example.txt") << "beside wins";
}
