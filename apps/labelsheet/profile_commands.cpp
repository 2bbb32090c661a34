// labelsheet's printer profiles: --save-profile, --show-profile, and a queue's profile under a run's options.
#include "apps/labelsheet/profile_commands.h"

#include "frame/core/terminal_text.h"

#include <cstdio>

namespace {

void say(const QString& text) {
    const QByteArray line = "labelsheet: " + escapeControls(text).toLocal8Bit() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
}

} // namespace

int runProfileCommand(ParsedCommandLine::Action action, const BatchOptions& options) {
    const QString& queue = options.profileQueue;
    try {
        if (action == ParsedCommandLine::Action::SaveProfile) {
            const PrinterProfile profile{options.offsetXMm, options.offsetYMm, options.barWidthReductionMm,
                                         options.snapDpi};
            savePrinterProfile(queue, profile);
            say(QStringLiteral("printer profile of %1 saved in %2: %3")
                    .arg(queue, printerProfilePath(queue), profileOptions(profile)));
            return 0;
        }
        QStringList warnings;
        const std::optional<PrinterProfile> profile = loadPrinterProfile(queue, &warnings);
        for (const QString& warning : warnings)
            say(QStringLiteral("warning: %1").arg(warning));
        if (!profile) {
            say(QStringLiteral("no printer profile for %1 (%2)").arg(queue, printerProfilePath(queue)));
            return 1;
        }
        const QByteArray line = profileOptions(*profile).toLocal8Bit() + '\n';
        std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
        return 0;
    } catch (const PrinterProfileError& e) {
        say(e.message);
        return e.refusedValue() ? 2 : 1;
    }
}

std::optional<PrinterProfile> applyPrinterProfile(BatchOptions& options) {
    if (options.output != OutputKind::Printer || options.noProfile)
        return std::nullopt;
    QStringList warnings;
    const std::optional<PrinterProfile> profile = loadPrinterProfile(options.printerName, &warnings);
    for (const QString& warning : warnings)
        say(QStringLiteral("warning: %1").arg(warning));
    if (!profile)
        return std::nullopt;
    if (!options.given.offsetX)
        options.offsetXMm = profile->offsetXMm;
    if (!options.given.offsetY)
        options.offsetYMm = profile->offsetYMm;
    // The calibration page prints its own ladder of reductions; --printer-dpi inspects without snapping.
    if (!options.given.reduction && !options.calibration)
        options.barWidthReductionMm = profile->barWidthReductionMm;
    if (!options.given.snapDpi && options.printerDpi == 0)
        options.snapDpi = profile->snapDpi;
    return profile;
}
