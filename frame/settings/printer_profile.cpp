// Printer profiles: what one printer queue needs for its sheets to land and scan (offsets, bar width
// reduction, snapping), one small file per queue under ~/.config/labelsheets/printers/.
#include "frame/settings/printer_profile.h"

#include "frame/core/control_character.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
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

PrinterProfileError::PrinterProfileError(const QString& text)
    : std::runtime_error(text.toStdString()), message(text) {}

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
    QString home = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (home.isEmpty() || !QDir::isAbsolutePath(home))
        home = QDir::homePath() + QStringLiteral("/.config");
    return home + QStringLiteral("/labelsheets/printers");
}

QString printerProfilePath(const QString& queue) {
    return printerProfileFolder() + QLatin1Char('/') + queue;
}

std::optional<PrinterProfile> loadPrinterProfile(const QString& queue) {
    if (queueNameRefusal(queue))
        return std::nullopt;
    const QString path = printerProfilePath(queue);
    const QFileInfo info(path);
    if (!info.exists())
        return std::nullopt;
    auto fail = [&](const QString& why) {
        return PrinterProfileError(QStringLiteral("printer profile %1: %2").arg(path, why));
    };
    if (!info.isFile())
        throw fail(QStringLiteral("not a regular file"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw fail(file.errorString());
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
        bool ok = false;
        auto bad = [&] {
            return fail(QStringLiteral("line %1: %2 '%3' is not valid").arg(i + 1).arg(key, value));
        };
        if (key == QLatin1String("snap-dpi")) {
            // Whole dpi, or tenths for heads counted in dots per mm (203.2).
            const double dpi = value.toDouble(&ok);
            if (!ok || !std::isfinite(dpi) || (dpi != 0 && (dpi < 50 || dpi > 4800)) ||
                std::fabs(dpi * 10 - std::round(dpi * 10)) > 1e-6)
                throw bad();
            profile.snapDpi = std::round(dpi * 10) / 10;
            continue;
        }
        const double v = value.toDouble(&ok);
        if (key == QLatin1String("offset-x") || key == QLatin1String("offset-y")) {
            if (!ok || !std::isfinite(v) || std::fabs(v) > double(std::numeric_limits<float>::max()))
                throw bad();
            (key == QLatin1String("offset-x") ? profile.offsetXMm : profile.offsetYMm) = asOffset(v);
        } else if (key == QLatin1String("bar-width-reduction")) {
            if (!ok || !(v >= 0 && v <= 10))
                throw bad();
            profile.barWidthReductionMm = v;
        }
        // Other names are left for later versions of the programs.
    }
    return profile;
}

void savePrinterProfile(const QString& queue, const PrinterProfile& profile) {
    if (const auto refusal = queueNameRefusal(queue))
        throw PrinterProfileError(*refusal);
    const QString folder = printerProfileFolder();
    if (!QDir().mkpath(folder))
        throw PrinterProfileError(QStringLiteral("cannot make the folder %1").arg(folder));
    const QString path = printerProfilePath(queue);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw PrinterProfileError(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    QString text =
        QStringLiteral("# Printer profile of queue %1, written by labelsheet --save-profile.\n").arg(queue);
    text += QStringLiteral("offset-x = %1\n").arg(number(profile.offsetXMm, 0, true));
    text += QStringLiteral("offset-y = %1\n").arg(number(profile.offsetYMm, 0, true));
    text += QStringLiteral("bar-width-reduction = %1\n").arg(number(profile.barWidthReductionMm, 0));
    text += QStringLiteral("snap-dpi = %1\n").arg(profile.snapDpi, 0, 'g', 6);
    file.write(text.toUtf8());
    if (!file.commit())
        throw PrinterProfileError(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
}

QString profileOptions(const PrinterProfile& profile) {
    QString line = QStringLiteral("--offset-x %1 --offset-y %2 --bar-width-reduction %3")
                       .arg(number(profile.offsetXMm, 2, true), number(profile.offsetYMm, 2, true),
                            number(profile.barWidthReductionMm, 2));
    if (profile.snapDpi > 0)
        line += QStringLiteral(" --snap-dpi %1").arg(profile.snapDpi, 0, 'g', 6);
    return line;
}
