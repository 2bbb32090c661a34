// Fuzzes labelsheet's command-line parser: any arguments give help, the version, a usage error that names
// itself, or options within the ranges the job relies on.
#include "apps/labelsheet/batch_options.h"

#include <QString>
#include <QStringList>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "labelsheet args: %s\n", what);
        std::abort();
    }
}

bool fitsFloat(double v) {
    return std::isfinite(v) && std::fabs(v) <= double(std::numeric_limits<float>::max());
}

bool fits(const std::optional<float>& v) {
    return !v || fitsFloat(*v);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One argument a line, after the program's name.
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    QStringList args = text.split(u'\n');
    args.prepend(QStringLiteral("labelsheet"));
    const ParsedCommandLine parsed = parseBatchCommandLine(args);
    switch (parsed.action) {
    case ParsedCommandLine::Action::Help:
    case ParsedCommandLine::Action::Version:
        require(!parsed.text.isEmpty(), "help or version without text");
        break;
    case ParsedCommandLine::Action::UsageError:
        require(parsed.text.startsWith(u"labelsheet: "), "a usage error that does not name the program");
        break;
    case ParsedCommandLine::Action::Run: {
        const BatchOptions& o = parsed.options;
        const SettingsOverrides& s = o.overrides;
        require(fits(s.topMm) && fits(s.leftMm) && fits(s.hgapMm) && fits(s.vpitchMm) &&
                    fits(s.lineThicknessMm),
                "a length beyond the float range");
        require(!s.lineThicknessMm || o.symbology == SymbologyKind::Code39, "a module width for GTIN-13");
        require(!s.lineThicknessMm || *s.lineThicknessMm >= kMinLineThicknessMm, "a module width too narrow");
        require(fitsFloat(o.offsetXMm) && fitsFloat(o.offsetYMm), "an offset beyond the float range");
        require(o.copies >= 1 && o.copies <= 32767, "copies out of range");
        require(o.start >= 0 && o.start <= 32767, "start out of range");
        require(o.dpi >= 1 && o.dpi <= 2400, "dpi out of range");
        require(o.pageSize.isValid(), "no page size");
        break;
    }
    }
    return 0;
}
