// Printer profiles: what one printer queue needs for its sheets to land and scan (offsets, bar width
// reduction, snapping), one small file per queue under ~/.config/labelsheets/printers/.
#include "frame/settings/printer_profile.h"

#include "frame/core/control_character.h"
#include "frame/core/regular_file.h"
#include "frame/core/small_file.h"
#include "frame/core/user_folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

// A profile is a few lines; anything much longer is not one.
constexpr qint64 kMaxProfileBytes = 64 * 1024;

// Offsets are single-precision, as the command line and the settings file read millimetres: -1.2 is held
// as -1.20000005 and written as -1.2.
double asOffset(double v) {
    return double(float(v));
}

// Shortest text that reads back as the same number (an offset: the same float), with at least `decimals`
// decimals.
QString number(double v, int decimals, bool offset = false) {
    if (v == 0)
        v = 0; // no "-0"
    QString text;
    if (offset) {
        char buffer[64];
        const auto end =
            std::to_chars(buffer, buffer + sizeof buffer, float(v), std::chars_format::fixed).ptr;
        text = QString::fromLatin1(buffer, end - buffer);
    } else {
        text = QString::number(v, 'f', QLocale::FloatingPointShortest);
    }
    qsizetype dot = text.indexOf(QLatin1Char('.'));
    if (decimals == 0)
        return text;
    if (dot < 0) {
        text += QLatin1Char('.');
        dot = text.size() - 1;
    }
    while (text.size() - dot - 1 < decimals)
        text += QLatin1Char('0');
    return text;
}

} // namespace

std::optional<QString> queueNameRefusal(const QString& queue) {
    if (queue.isEmpty())
        return QStringLiteral("a printer queue name is empty");
    if (queue == QLatin1String(".") || queue == QLatin1String(".."))
        return QStringLiteral("'%1' is not a printer queue name").arg(queue);
    for (const QChar c : queue) {
        if (c == QLatin1Char('/'))
            return QStringLiteral("a printer queue name holds no '/'");
        // A file name that a terminal or a shell would show as something else.
        if (isControlCharacter(c.unicode()))
            return QStringLiteral("a printer queue name holds no control character");
    }
    return std::nullopt;
}

QString printerProfileFolder() {
    const QString config = userConfigHome();
    return config.isEmpty() ? QString() : config + QStringLiteral("/labelsheets/printers");
}

QString printerProfilePath(const QString& queue) {
    const QString folder = printerProfileFolder();
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + queue;
}

std::optional<QString> profileValueRefusal(const QString& key, double value) {
    const QString shown = QString::number(value, 'g', 9);
    if (key == QLatin1String("offset-x") || key == QLatin1String("offset-y")) {
        if (!(std::fabs(value) <= kMaxProfileOffsetMm))
            return QStringLiteral("%1 %2 is outside -%3..%3 mm").arg(key, shown).arg(kMaxProfileOffsetMm);
    } else if (key == QLatin1String("bar-width-reduction")) {
        if (!(value >= 0 && value < kMaxProfileReductionMm))
            return QStringLiteral("%1 %2 is outside 0..%3 mm").arg(key, shown).arg(kMaxProfileReductionMm);
    } else if (key == QLatin1String("snap-dpi")) {
        if (value != 0 && !(value >= kMinSnapDpi && value <= kMaxSnapDpi))
            return QStringLiteral("%1 %2 is outside %3..%4 (0: no snapping)")
                .arg(key, shown)
                .arg(kMinSnapDpi)
                .arg(kMaxSnapDpi);
    }
    return std::nullopt;
}

std::optional<PrinterProfile> loadPrinterProfile(const QString& queue, QStringList* warnings) {
    if (queueNameRefusal(queue))
        return std::nullopt;
    const QString path = printerProfilePath(queue);
    if (path.isEmpty() || !QFileInfo::exists(path))
        return std::nullopt;
    auto fail = [&](const QString& why, bool refusedValue = false) {
        return PrinterProfileError(QStringLiteral("printer profile %1: %2").arg(path, why), refusedValue);
    };
    QFile file;
    // Only a regular file, opened without waiting on a FIFO.
    if (const OpenResult opened = openForReading(file, path); opened.error != 0)
        throw fail(opened.reason());
    const QByteArray bytes = file.read(kMaxProfileBytes + 1);
    if (file.error() != QFileDevice::NoError)
        throw fail(file.errorString());
    if (bytes.size() > kMaxProfileBytes)
        throw fail(QStringLiteral("longer than a profile can be"));

    PrinterProfile profile;
    const QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            throw fail(QStringLiteral("line %1: expected NAME = VALUE").arg(i + 1));
        const QString key = line.left(eq).trimmed(), value = line.mid(eq + 1).trimmed();
        const bool known = key == QLatin1String("offset-x") || key == QLatin1String("offset-y") ||
                           key == QLatin1String("bar-width-reduction") || key == QLatin1String("snap-dpi");
        if (!known) {
            // A later version's name, or a misspelt one: said, so an offset_x is not lost without a word.
            if (warnings)
                warnings->append(QStringLiteral("printer profile %1: line %2: unknown name '%3', ignored")
                                     .arg(path)
                                     .arg(i + 1)
                                     .arg(key));
            continue;
        }
        bool ok = false;
        const double v = value.toDouble(&ok);
        // A resolution is whole dpi, or has a tenth for a head counted in dots a mm (203.2).
        if (!ok || !std::isfinite(v) ||
            (key == QLatin1String("snap-dpi") && std::fabs(v * 10 - std::round(v * 10)) > 1e-6))
            throw fail(QStringLiteral("line %1: %2 '%3' is not valid").arg(i + 1).arg(key, value), true);
        if (const auto refusal = profileValueRefusal(key, v))
            throw fail(QStringLiteral("line %1: %2").arg(i + 1).arg(*refusal), true);
        if (key == QLatin1String("snap-dpi"))
            profile.snapDpi = std::round(v * 10) / 10;
        else if (key == QLatin1String("bar-width-reduction"))
            profile.barWidthReductionMm = v;
        else
            (key == QLatin1String("offset-x") ? profile.offsetXMm : profile.offsetYMm) = asOffset(v);
    }
    return profile;
}

void savePrinterProfile(const QString& queue, const PrinterProfile& profile) {
    if (const auto refusal = queueNameRefusal(queue))
        throw PrinterProfileError(*refusal);
    // What a run would refuse is not saved.
    const std::pair<const char*, double> values[] = {{"offset-x", profile.offsetXMm},
                                                     {"offset-y", profile.offsetYMm},
                                                     {"bar-width-reduction", profile.barWidthReductionMm},
                                                     {"snap-dpi", double(profile.snapDpi)}};
    for (const auto& [key, value] : values)
        if (const auto refusal = profileValueRefusal(QLatin1String(key), value))
            throw PrinterProfileError(QStringLiteral("printer profile of %1: %2").arg(queue, *refusal), true);
    const QString folder = printerProfileFolder();
    if (folder.isEmpty())
        throw PrinterProfileError(
            QStringLiteral("no folder for printer profiles: neither HOME nor XDG_CONFIG_HOME is an absolute "
                           "folder, and the user has no home folder"));
    if (const auto reason = makeFolders(folder))
        throw PrinterProfileError(QStringLiteral("cannot make the folder %1: %2").arg(folder, *reason));
    const QString path = printerProfilePath(queue);
    QString text =
        QStringLiteral("# Printer profile of queue %1, written by labelsheet --save-profile.\n").arg(queue);
    text += QStringLiteral("offset-x = %1\n").arg(number(profile.offsetXMm, 0, true));
    text += QStringLiteral("offset-y = %1\n").arg(number(profile.offsetYMm, 0, true));
    text += QStringLiteral("bar-width-reduction = %1\n").arg(number(profile.barWidthReductionMm, 0));
    text += QStringLiteral("snap-dpi = %1\n").arg(profile.snapDpi, 0, 'g', 6);
    if (const auto reason = writeSmallFile(path, text.toUtf8()))
        throw PrinterProfileError(QStringLiteral("cannot write %1: %2").arg(path, *reason));
}

QString profileOptions(const PrinterProfile& profile) {
    QString line = QStringLiteral("--offset-x %1 --offset-y %2 --bar-width-reduction %3")
                       .arg(number(profile.offsetXMm, 2, true), number(profile.offsetYMm, 2, true),
                            number(profile.barWidthReductionMm, 2));
    if (profile.snapDpi > 0)
        line += QStringLiteral(" --snap-dpi %1").arg(profile.snapDpi, 0, 'g', 6);
    return line;
}
