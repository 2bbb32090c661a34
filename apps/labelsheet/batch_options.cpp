// labelsheet's command line: what the user asked for, and the parser that turns arguments into it.
#include "apps/labelsheet/batch_options.h"

#include "frame/settings/printer_profile.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QSizeF>
#include <cmath>
#include <limits>

namespace {

struct UsageError {
    QString message;
};

// Numbers on the command line use a full stop whatever the locale, as the settings file does.
double parseNumber(const QString& option, const QString& text) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        throw UsageError{QStringLiteral("--%1: '%2' is not a number").arg(option, text)};
    return v;
}

float parseMm(const QString& option, const QString& text) {
    const double v = parseNumber(option, text);
    if (std::fabs(v) > double(std::numeric_limits<float>::max()))
        throw UsageError{QStringLiteral("--%1: %2 is out of range").arg(option, text)};
    return float(v);
}

long parseWhole(const QString& option, const QString& text, long lo, long hi) {
    bool ok = false;
    const long v = text.trimmed().toLong(&ok);
    if (!ok)
        throw UsageError{QStringLiteral("--%1: '%2' is not a whole number").arg(option, text)};
    if (v < lo || v > hi)
        throw UsageError{QStringLiteral("--%1: %2 is outside %3..%4").arg(option, text).arg(lo).arg(hi)};
    return v;
}

std::optional<QPageSize> pageSizeNamed(const QString& name) {
    for (int id = 0; id <= int(QPageSize::LastPageSize); ++id) {
        const QPageSize size{QPageSize::PageSizeId(id)};
        if (size.isValid() && size.key().compare(name, Qt::CaseInsensitive) == 0)
            return size;
    }
    // "WIDTHxHEIGHT" in millimetres, for label stock of its own size.
    const QStringList parts = name.split(QLatin1Char('x'), Qt::KeepEmptyParts, Qt::CaseInsensitive);
    if (parts.size() == 2) {
        bool okW = false, okH = false;
        const double w = parts[0].toDouble(&okW), h = parts[1].toDouble(&okH);
        if (okW && okH && w > 0 && h > 0 && w <= 10000 && h <= 10000)
            return QPageSize(QSizeF(w, h), QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
    }
    return std::nullopt;
}

} // namespace

QString symbologyName(SymbologyKind kind) {
    return kind == SymbologyKind::Code39 ? QStringLiteral("code39") : QStringLiteral("gtin13");
}

ParsedCommandLine parseBatchCommandLine(const QStringList& args) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Prints label sheets of Code 39 or GTIN-13 bar codes, one label per accepted data line,\n"
        "to a PDF file, PNG pages or a printer queue, as lintra and quarnel print them."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption version({QStringLiteral("V"), QStringLiteral("version")},
                                     QStringLiteral("Show the version and exit."));
    auto valued = [](const char* name, const char* description, const char* value) {
        return QCommandLineOption(QString::fromLatin1(name), QString::fromLatin1(description),
                                  QString::fromLatin1(value));
    };
    const QCommandLineOption symbology = valued("symbology", "code39 or gtin13 (required).", "name");
    const QCommandLineOption data =
        valued("data",
               "Data file, one code per line; - reads standard input. Replaces the settings file's "
               "data path.",
               "file");
    const QCommandLineOption encoding =
        valued("encoding",
               "The data file's text: utf-8, windows-1252, or auto (default): UTF-8 when the whole file is "
               "valid UTF-8 or begins with a byte order mark, else Windows-1252.",
               "name");
    const QCommandLineOption settings =
        valued("settings",
               "Settings file in lintra's (code39) or quarnel's (gtin13) format; default: the "
               "programs' defaults.",
               "file");
    const QCommandLineOption labelsPerRow = valued("labels-per-row", "Labels in one row.", "n");
    const QCommandLineOption rows = valued("rows", "Label rows on one page.", "n");
    const QCommandLineOption top = valued("top", "Top of the first row.", "mm");
    const QCommandLineOption left = valued("left", "Left edge of the first label of each row.", "mm");
    const QCommandLineOption hgap = valued("hgap", "Gap after each symbol.", "mm");
    const QCommandLineOption vpitch = valued("vpitch", "Distance from the top of one row to the next.", "mm");
    const QCommandLineOption lineThickness =
        valued("line-thickness", "Width of one bar module (code39 only).", "mm");
    const QCommandLineOption output = QCommandLineOption(
        {QStringLiteral("o"), QStringLiteral("output")},
        QStringLiteral("Output file: NAME.pdf (vector PDF) or NAME.png (one PNG per page, NAME-1.png, ...)."),
        QStringLiteral("file"));
    const QCommandLineOption printer = valued("printer", "Print on this printer queue.", "name");
    const QCommandLineOption dpi = valued("dpi", "Resolution of PNG pages (default 300).", "n");
    const QCommandLineOption threads =
        valued("threads", "PDF pages compressed at once (default: one per core); the file is the same.", "n");
    const QCommandLineOption pageSize =
        valued("page-size", "Page size: A4 (default), Letter, A5, ... or WIDTHxHEIGHT in mm.", "name");
    const QCommandLineOption start =
        valued("start", "Leave the first N cells of the first page empty (a partly used sheet).", "n");
    const QCommandLineOption copies = valued("copies", "Print every accepted line N times.", "n");
    const QCommandLineOption offsetX = valued("offset-x", "Shift everything to the right.", "mm");
    const QCommandLineOption offsetY = valued("offset-y", "Shift everything down.", "mm");
    const QCommandLineOption skipped = QCommandLineOption(
        QStringLiteral("skipped"),
        QStringLiteral("List every skipped line, and every warning, with its line number and the reason."));
    const QCommandLineOption check = QCommandLineOption(
        QStringLiteral("check"),
        QStringLiteral("Print nothing; report what would fail at a scanner or on paper (exit 1 if any)."));
    const QCommandLineOption reduction = valued(
        "bar-width-reduction",
        "Draw every bar this much narrower, half on each side (default 0): printers widen bars.", "mm");
    const QCommandLineOption snapDpi =
        valued("snap-dpi",
               "Make the module a whole number of printer dots at N dpi and start labels on that dot grid; "
               "'printer' for N takes the --printer queue's resolution.",
               "n");
    const QCommandLineOption printerDpi =
        valued("printer-dpi", "With --check: inspect for a printer of N dpi without snapping.", "n");
    const QCommandLineOption calibration = QCommandLineOption(
        QStringLiteral("calibration"),
        QStringLiteral("Print one calibration page: rulers, a cross at the grid's origin and the symbol at "
                       "bar width reductions 0 to 0.12 mm."));
    const QCommandLineOption origin =
        valued("origin",
               "On a printer queue, measure from the printable area's corner (printable, the default) or "
               "from the paper's corner (paper), as in a file.",
               "where");
    const QCommandLineOption saveProfile =
        valued("save-profile",
               "Save --offset-x, --offset-y, --bar-width-reduction and --snap-dpi as the printer profile of "
               "this queue; --printer on it then applies them.",
               "queue");
    const QCommandLineOption showProfile = valued(
        "show-profile", "Show the printer profile of this queue as the options it stands for.", "queue");
    const QCommandLineOption noProfile =
        QCommandLineOption(QStringLiteral("no-profile"),
                           QStringLiteral("With --printer: leave the queue's printer profile unused."));
    parser.addOptions({help,    version,     symbology,   data,      encoding, settings,      labelsPerRow,
                       rows,    top,         left,        hgap,      vpitch,   lineThickness, output,
                       printer, dpi,         threads,     pageSize,  start,    copies,        offsetX,
                       offsetY, skipped,     check,       reduction, snapDpi,  printerDpi,    calibration,
                       origin,  saveProfile, showProfile, noProfile});

    ParsedCommandLine result;
    const QString program = args.isEmpty() ? QStringLiteral("labelsheet") : QFileInfo(args[0]).fileName();
    auto usage = [&](const QString& message) {
        result.action = ParsedCommandLine::Action::UsageError;
        result.text = QStringLiteral("%1: %2\nTry '%1 --help' for more information.").arg(program, message);
        return result;
    };

    if (!parser.parse(args))
        return usage(parser.errorText());
    if (parser.isSet(help)) {
        result.action = ParsedCommandLine::Action::Help;
        result.text = parser.helpText();
        return result;
    }
    if (parser.isSet(version)) {
        result.action = ParsedCommandLine::Action::Version;
        result.text = QStringLiteral("labelsheet %1\n").arg(QStringLiteral(LABELSHEET_VERSION));
        return result;
    }

    // The options a printer profile keeps: the offsets, the bar width reduction and the snapping.
    auto parseBars = [&](BatchOptions& o) {
        o.given = {parser.isSet(offsetX), parser.isSet(offsetY), parser.isSet(reduction),
                   parser.isSet(snapDpi)};
        if (parser.isSet(offsetX))
            o.offsetXMm = parseMm(QStringLiteral("offset-x"), parser.value(offsetX));
        if (parser.isSet(offsetY))
            o.offsetYMm = parseMm(QStringLiteral("offset-y"), parser.value(offsetY));

        if (parser.isSet(reduction)) {
            o.barWidthReductionMm =
                parseNumber(QStringLiteral("bar-width-reduction"), parser.value(reduction));
            // The limit against the module width is checked once the settings are known.
            if (o.barWidthReductionMm < 0 || o.barWidthReductionMm > 10)
                throw UsageError{QStringLiteral("--bar-width-reduction must be from 0 to 10 (mm)")};
        }
        if (parser.isSet(snapDpi)) {
            if (parser.value(snapDpi).trimmed() == QLatin1String("printer")) {
                if (o.output != OutputKind::Printer)
                    throw UsageError{QStringLiteral("--snap-dpi printer needs --printer NAME")};
                o.snapToPrinterDpi = true;
            } else {
                o.snapDpi = int(parseWhole(QStringLiteral("snap-dpi"), parser.value(snapDpi), 50, 4800));
            }
        }
    };

    try {
        BatchOptions& o = result.options;
        if (!parser.positionalArguments().isEmpty())
            throw UsageError{QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments()[0])};
        // A repeated option would silently take one of the values; say so instead.
        for (const QString& name : parser.optionNames())
            if (parser.optionNames().count(name) > 1)
                throw UsageError{QStringLiteral("--%1 given more than once").arg(name)};

        // A printer profile is kept or shown without a sheet: no symbology, data or output.
        if (parser.isSet(saveProfile) || parser.isSet(showProfile)) {
            const bool save = parser.isSet(saveProfile);
            const QString option = save ? QStringLiteral("save-profile") : QStringLiteral("show-profile");
            if (save && parser.isSet(showProfile))
                throw UsageError{QStringLiteral("give either --save-profile or --show-profile, not both")};
            const QStringList allowed =
                save ? QStringList{option, QStringLiteral("offset-x"), QStringLiteral("offset-y"),
                                   QStringLiteral("bar-width-reduction"), QStringLiteral("snap-dpi")}
                     : QStringList{option};
            for (const QString& name : parser.optionNames())
                if (!allowed.contains(name))
                    throw UsageError{save
                                         ? QStringLiteral("--save-profile takes only --offset-x, --offset-y, "
                                                          "--bar-width-reduction and --snap-dpi")
                                         : QStringLiteral("--show-profile takes no other option")};
            o.profileQueue = parser.value(save ? saveProfile : showProfile);
            if (const auto refusal = queueNameRefusal(o.profileQueue))
                throw UsageError{QStringLiteral("--%1: %2").arg(option, *refusal)};
            if (parser.isSet(snapDpi) && parser.value(snapDpi).trimmed() == QLatin1String("printer"))
                throw UsageError{QStringLiteral("--save-profile keeps a resolution: give --snap-dpi N")};
            parseBars(o);
            result.action =
                save ? ParsedCommandLine::Action::SaveProfile : ParsedCommandLine::Action::ShowProfile;
            return result;
        }

        if (!parser.isSet(symbology))
            throw UsageError{QStringLiteral("--symbology is required (code39 or gtin13)")};
        const QString name = parser.value(symbology);
        if (name == QLatin1String("code39"))
            o.symbology = SymbologyKind::Code39;
        else if (name == QLatin1String("gtin13"))
            o.symbology = SymbologyKind::Gtin13;
        else
            throw UsageError{QStringLiteral("unknown symbology '%1' (use code39 or gtin13)").arg(name)};

        o.dataPath = parser.value(data);
        if (parser.isSet(data) && o.dataPath.isEmpty())
            throw UsageError{QStringLiteral("--data: empty file name")};
        if (parser.isSet(encoding)) {
            const QString name = parser.value(encoding).trimmed().toLower();
            if (name == QLatin1String("utf-8") || name == QLatin1String("utf8"))
                o.encoding = DataEncoding::Utf8;
            else if (name == QLatin1String("windows-1252") || name == QLatin1String("cp1252"))
                o.encoding = DataEncoding::Windows1252;
            else if (name == QLatin1String("auto"))
                o.encoding = DataEncoding::Auto;
            else
                throw UsageError{
                    QStringLiteral("--encoding: unknown encoding '%1' (use utf-8, windows-1252 or "
                                   "auto)")
                        .arg(parser.value(encoding))};
        }
        o.settingsPath = parser.value(settings);
        if (parser.isSet(settings) && o.settingsPath.isEmpty())
            throw UsageError{QStringLiteral("--settings: empty file name")};

        SettingsOverrides& s = o.overrides;
        auto int16Field = [&](const QCommandLineOption& opt, std::optional<int16_t>& field) {
            if (parser.isSet(opt))
                field = int16_t(parseWhole(opt.names().last(), parser.value(opt), -32768, 32767));
        };
        auto mmField = [&](const QCommandLineOption& opt, std::optional<float>& field) {
            if (parser.isSet(opt))
                field = parseMm(opt.names().last(), parser.value(opt));
        };
        int16Field(labelsPerRow, s.labelsPerRow);
        int16Field(rows, s.rows);
        mmField(top, s.topMm);
        mmField(left, s.leftMm);
        mmField(hgap, s.hgapMm);
        mmField(vpitch, s.vpitchMm);
        mmField(lineThickness, s.lineThicknessMm);
        if (s.lineThicknessMm && o.symbology == SymbologyKind::Gtin13)
            throw UsageError{QStringLiteral("--line-thickness applies to code39 only: GTIN-13 modules are "
                                            "0.325 mm")};
        if (s.lineThicknessMm && !(*s.lineThicknessMm >= kMinLineThicknessMm))
            throw UsageError{
                QStringLiteral("--line-thickness must be at least %1 (mm)").arg(double(kMinLineThicknessMm))};

        o.check = parser.isSet(check);
        o.listSkipped = parser.isSet(skipped);
        if (parser.isSet(output) && parser.isSet(printer))
            throw UsageError{QStringLiteral("give either -o FILE or --printer NAME, not both")};
        if (parser.isSet(output)) {
            o.outputPath = parser.value(output);
            const QString suffix = QFileInfo(o.outputPath).suffix().toLower();
            if (suffix == QLatin1String("pdf"))
                o.output = OutputKind::Pdf;
            else if (suffix == QLatin1String("png"))
                o.output = OutputKind::Png;
            else
                throw UsageError{
                    QStringLiteral("-o %1: the name must end in .pdf or .png").arg(o.outputPath)};
        } else if (parser.isSet(printer)) {
            o.output = OutputKind::Printer;
            o.printerName = parser.value(printer);
            if (o.printerName.isEmpty())
                throw UsageError{QStringLiteral("--printer: empty printer name")};
        } else if (!o.check) {
            throw UsageError{QStringLiteral("no output: give -o FILE.pdf, -o FILE.png or --printer NAME")};
        }
        if (parser.isSet(dpi)) {
            if (o.output != OutputKind::Png)
                throw UsageError{QStringLiteral("--dpi applies to PNG output only")};
            o.dpi = int(parseWhole(QStringLiteral("dpi"), parser.value(dpi), 1, 2400));
        }
        if (parser.isSet(threads)) {
            if (o.output != OutputKind::Pdf || o.outputPath.isEmpty())
                throw UsageError{QStringLiteral("--threads applies to PDF output only")};
            o.threads = int(parseWhole(QStringLiteral("threads"), parser.value(threads), 1, 256));
        }
        if (parser.isSet(pageSize)) {
            const auto size = pageSizeNamed(parser.value(pageSize).trimmed());
            if (!size)
                throw UsageError{
                    QStringLiteral("--page-size: unknown page size '%1'").arg(parser.value(pageSize))};
            o.pageSize = *size;
        }
        if (parser.isSet(start))
            o.start = int(parseWhole(QStringLiteral("start"), parser.value(start), 0, 32767));
        if (parser.isSet(copies))
            o.copies = int(parseWhole(QStringLiteral("copies"), parser.value(copies), 1, 32767));
        parseBars(o);
        if (parser.isSet(printerDpi)) {
            if (!o.check)
                throw UsageError{QStringLiteral("--printer-dpi applies to --check only")};
            if (parser.isSet(snapDpi))
                throw UsageError{QStringLiteral("give either --snap-dpi or --printer-dpi, not both")};
            o.printerDpi = int(parseWhole(QStringLiteral("printer-dpi"), parser.value(printerDpi), 50, 4800));
        }
        if (parser.isSet(origin)) {
            if (o.output != OutputKind::Printer)
                throw UsageError{QStringLiteral("--origin applies to --printer only")};
            const QString where = parser.value(origin).trimmed();
            if (where == QLatin1String("paper"))
                o.origin = BatchOptions::Origin::Paper;
            else if (where == QLatin1String("printable"))
                o.origin = BatchOptions::Origin::Printable;
            else
                throw UsageError{QStringLiteral("--origin: '%1' is neither printable nor paper")
                                     .arg(parser.value(origin))};
        }
        o.noProfile = parser.isSet(noProfile);
        if (o.noProfile && o.output != OutputKind::Printer)
            throw UsageError{QStringLiteral("--no-profile applies to --printer only")};
        o.calibration = parser.isSet(calibration);
        if (o.calibration) {
            if (o.check)
                throw UsageError{QStringLiteral("give either --calibration or --check, not both")};
            if (parser.isSet(reduction))
                throw UsageError{
                    QStringLiteral("--calibration prints its own bar width reductions: leave out "
                                   "--bar-width-reduction")};
            if (parser.isSet(start) || parser.isSet(copies))
                throw UsageError{
                    QStringLiteral("--calibration prints one ladder: leave out --start and --copies")};
        }
    } catch (const UsageError& e) {
        return usage(e.message);
    }
    result.action = ParsedCommandLine::Action::Run;
    return result;
}
