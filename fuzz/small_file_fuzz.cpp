// Fuzzes the small-file writer and the printer profiles written through it. The first byte picks what
// stands at the name (nothing, a file, a link to a file, a dangling link, a FIFO, a folder) and whether a
// profile is written; the rest is the file's bytes, or the profile's four values. A file or a link is
// replaced by exactly the bytes (the link's target untouched), a FIFO or a folder refused with it left as it
// was; a profile reads back as saved when every value is in its range, and is refused on saving otherwise;
// no temporary name is ever left.
#include "frame/core/small_file.h"
#include "frame/settings/printer_profile.h"
#include "fuzz_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void require(bool condition, const char* what, const QString& detail = {}) {
    fuzzRequire("small file", condition, what, detail);
}

QByteArray contentOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

double valueAt(const uint8_t* data, size_t size, size_t k) {
    double v = 0;
    if (size >= (k + 1) * sizeof v)
        std::memcpy(&v, data + k * sizeof v, sizeof v);
    return v;
}

int wholeDpi(double v) {
    return std::isfinite(v) ? int(std::clamp(v, -1e6, 1e6)) : 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    static QTemporaryDir dir;
    const QString target = dir.filePath("target"), other = dir.filePath("other");
    QFile::remove(target);
    QDir(target).removeRecursively();
    QFile::remove(other);
    const int kind = data[0] % 6;
    const bool profile = data[0] & 0x80;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    if (profile) {
        // Four doubles: the offsets, the reduction, the resolution (whole).
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath("config")));
        const PrinterProfile wanted{double(float(valueAt(data + 1, size - 1, 0))),
                                    double(float(valueAt(data + 1, size - 1, 1))), valueAt(data + 1, size - 1, 2),
                                    double(wholeDpi(valueAt(data + 1, size - 1, 3)))};
        const bool sane =
            !profileValueRefusal(QStringLiteral("offset-x"), wanted.offsetXMm) &&
            !profileValueRefusal(QStringLiteral("offset-y"), wanted.offsetYMm) &&
            !profileValueRefusal(QStringLiteral("bar-width-reduction"), wanted.barWidthReductionMm) &&
            !profileValueRefusal(QStringLiteral("snap-dpi"), double(wanted.snapDpi));
        try {
            savePrinterProfile(QStringLiteral("Q"), wanted);
            require(sane, "a profile out of range saved");
            const std::optional<PrinterProfile> back = loadPrinterProfile(QStringLiteral("Q"));
            require(back.has_value(), "a saved profile not found");
            require(back->offsetXMm == wanted.offsetXMm && back->offsetYMm == wanted.offsetYMm &&
                        back->snapDpi == wanted.snapDpi,
                    "a profile read back differs");
            // The reduction is written in its shortest form: the same double.
            require(back->barWidthReductionMm == wanted.barWidthReductionMm, "a reduction read back differs");
        } catch (const PrinterProfileError& e) {
            require(!sane, "a sane profile refused:", e.message);
        }
        require(entries(printerProfileFolder()).size() <= 1, "a temporary name left beside the profile");
        return 0;
    }

    const QByteArray old("old bytes");
    {
        QFile f(other);
        require(f.open(QIODevice::WriteOnly) && f.write(old) == old.size(), "cannot make the fixture");
    }
    const QByteArray targetName = QFile::encodeName(target);
    switch (kind) {
    case 1: {
        QFile f(target);
        require(f.open(QIODevice::WriteOnly) && f.write(old) == old.size(), "cannot make the fixture");
        break;
    }
    case 2:
        require(::symlink("other", targetName.constData()) == 0, "cannot make the link");
        break;
    case 3:
        require(::symlink("nowhere/file", targetName.constData()) == 0, "cannot make the link");
        break;
    case 4:
        require(::mkfifo(targetName.constData(), 0600) == 0, "cannot make the FIFO");
        break;
    case 5:
        require(QDir().mkpath(target), "cannot make the folder");
        break;
    default:
        break;
    }
    const std::optional<QString> refusal = writeSmallFile(target, bytes);
    struct stat st {};
    require(::lstat(targetName.constData(), &st) == 0 || kind == 4 || kind == 5, "the name holds nothing");
    if (kind == 4 || kind == 5) {
        require(refusal.has_value(), "a FIFO or folder taken for a file");
        require(kind == 4 ? S_ISFIFO(st.st_mode) : S_ISDIR(st.st_mode), "a FIFO or folder replaced");
    } else {
        require(!refusal.has_value(), "a file, a link or a new name refused:", refusal.value_or(QString()));
        require(S_ISREG(st.st_mode), "the name is not a regular file");
        require(contentOf(target) == bytes, "the file does not hold the bytes written");
    }
    require(contentOf(other) == old, "a link's target written through");
    require(!QFile::exists(dir.filePath("nowhere")), "a dangling link followed");
    for (const QString& name : entries(dir.path()))
        require(!name.startsWith(u'.'), "a temporary name left:", name);
    return 0;
}
