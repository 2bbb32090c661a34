// labelsheet's command line: what the user asked for, and the parser that turns arguments into it.
#include "apps/labelsheet/batch_options.h"

#include "frame/printing/qt_printer.h"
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

// A printer's resolution in dots per inch, a tenth at most apart from its dots (203.2 for an 8-dots-per-mm
// head), or in dots per millimetre as "8dpmm".
double parseDpi(const QString& option, const QString& text) {
    QString t = text.trimmed();
    const bool perMm = t.endsWith(QLatin1String("dpmm"), Qt::CaseInsensitive);
    if (perMm)
        t.chop(4);
    bool ok = false;
    double v = t.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        throw UsageError{QStringLiteral("--%1: '%2' is not a resolution (dpi, such as 300 or 203.2, or dots "
                                        "per mm, such as 8dpmm)")
                             .arg(option, text)};
    if (perMm)
        v *= 25.4;
    v = std::round(v * 10) / 10;
    if (v < 50 || v > 4800)
        throw UsageError{QStringLiteral("--%1: %2 is outside 50..4800 dpi").arg(option, text)};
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

// "70x37": two numbers in mm joined by "x".
std::pair<double, double> parseMmPair(const QString& option, const QString& text) {
    const QStringList parts = text.trimmed().split(QLatin1Char('x'), Qt::KeepEmptyParts, Qt::CaseInsensitive);
    if (parts.size() != 2)
        throw UsageError{
            QStringLiteral("--%1: '%2' is not two numbers joined by 'x' (mm)").arg(option, text)};
    const double a = parseNumber(option, parts[0]), b = parseNumber(option, parts[1]);
    if (a < 0 || b < 0 || a > 10000 || b > 10000)
        throw UsageError{QStringLiteral("--%1: %2 is outside 0..10000 mm").arg(option, text)};
    return {a, b};
}

// A sheet described on the command line; without --first-label its grid stands in the middle of the page.
LabelSheet describedSheet(const QPageSize& page, std::pair<double, double> label,
                          std::pair<double, double> pitch, std::pair<long, long> grid,
                          std::optional<std::pair<double, double>> first) {
    LabelSheet s;
    s.pageMm = page.size(QPageSize::Millimeter);
    s.page = page.id() == QPageSize::A4       ? QStringLiteral("a4")
             : page.id() == QPageSize::Letter ? QStringLiteral("letter")
             : page.id() == QPageSize::A5
                 ? QStringLiteral("a5")
                 : QStringLiteral("%1x%2").arg(QString::number(s.pageMm.width(), 'g', 10),
                                               QString::number(s.pageMm.height(), 'g', 10));
    s.columns = int(grid.first);
    s.rows = int(grid.second);
    std::tie(s.labelWidthMm, s.labelHeightMm) = label;
    std::tie(s.hpitchMm, s.vpitchMm) = pitch;
    if (first) {
        std::tie(s.leftMm, s.topMm) = *first;
    } else {
        s.leftMm = (s.pageMm.width() - ((s.columns - 1) * s.hpitchMm + s.labelWidthMm)) / 2;
        s.topMm = (s.pageMm.height() - ((s.rows - 1) * s.vpitchMm + s.labelHeightMm)) / 2;
    }
    s.name = genericSheetName(s);
    if (const auto why = sheetProblem(s))
        throw UsageError{QStringLiteral("--label/--pitch/--grid: %1").arg(*why)};
    return s;
}

// --column, --delimiter and --header: the latter two only say how to read columns.
DataColumn parseColumn(const QCommandLineParser& parser, const QCommandLineOption& column,
                       const QCommandLineOption& delimiter, const QCommandLineOption& header) {
    DataColumn c;
    c.header = parser.isSet(header);
    if (!parser.isSet(column)) {
        if (c.header || parser.isSet(delimiter))
            throw UsageError{QStringLiteral("--%1 applies to --column only")
                                 .arg(c.header ? QStringLiteral("header") : QStringLiteral("delimiter"))};
        return c;
    }
    const QString value = parser.value(column).trimmed();
    bool number = !value.isEmpty();
    for (const QChar ch : value)
        number = number && ch >= u'0' && ch <= u'9';
    if (number) {
        c.number = int(parseWhole(QStringLiteral("column"), value, 1, 1000000));
    } else if (value.isEmpty()) {
        throw UsageError{QStringLiteral("--column: give a column number (from 1) or, with --header, a name")};
    } else if (!c.header) {
        throw UsageError{QStringLiteral("--column %1: a column name needs --header (or give the column's "
                                        "number, from 1)")
                             .arg(value)};
    } else {
        c.name = value;
    }
    if (parser.isSet(delimiter)) {
        const QString d = parser.value(delimiter);
        if (d == QLatin1String(",") || d == QLatin1String(";") || d == QLatin1String("\t"))
            c.delimiter = d[0];
        else if (d.compare(QLatin1String("tab"), Qt::CaseInsensitive) == 0)
            c.delimiter = u'\t';
        else
            throw UsageError{QStringLiteral("--delimiter: '%1' is not one of , ; tab").arg(d)};
    }
    return c;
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
               "The data file's text: utf-8, windows-1252, utf-16le, utf-16be, or auto (default): UTF-16 "
               "when the file begins with a UTF-16 byte order mark, UTF-8 when the whole file is valid UTF-8 "
               "or begins with its byte order mark, else Windows-1252.",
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
    const QCommandLineOption threads = valued(
        "threads", "PDF pages compressed at once (default: one per usable core); the file is the same.", "n");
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
               "Make the module a whole number of printer dots at N dpi (such as 300 or 203.2, or 8dpmm for "
               "dots per mm) and start labels on that dot grid; 'printer' for N takes the --printer queue's "
               "resolution.",
               "n");
    const QCommandLineOption printerDpi =
        valued("printer-dpi",
               "With --check: inspect for a printer of N dpi without snapping. With --measure-calibration: "
               "the printer's resolution.",
               "n");
    const QCommandLineOption calibration = QCommandLineOption(
        QStringLiteral("calibration"),
        QStringLiteral("Print one calibration page: rulers, a cross at the grid's origin, the symbol at "
                       "bar width reductions 0 to 0.12 mm and the marks --measure-calibration reads."));
    const QCommandLineOption measureCalibration =
        valued("measure-calibration",
               "Read a scan of a printed calibration page: the printer's offset and dot gain, and the "
               "options that make up for them (--printer-dpi N gives the printer's resolution).",
               "scan");
    const QCommandLineOption annotate =
        valued("annotate",
               "With --measure-calibration: draw what was found over the scan into this PNG file.", "file");
    const QCommandLineOption sheet = valued(
        "sheet",
        "Print on this label sheet (a name or a maker's product code; --list-sheets shows them): its page "
        "and grid, each symbol centred in its label.",
        "name");
    const QCommandLineOption listSheets = QCommandLineOption(
        QStringLiteral("list-sheets"),
        QStringLiteral(
            "List the known sheets, one a line (only those holding TEXT when it follows), and exit."));
    const QCommandLineOption label = valued(
        "label", "A sheet not in the catalogue: the label's size, WIDTHxHEIGHT in mm (70x37).", "size");
    const QCommandLineOption pitch = valued(
        "pitch", "With --label: left edge to left edge, top to top of neighbouring labels (XxY).", "mm");
    const QCommandLineOption grid =
        valued("grid", "With --label: columns and rows of labels (3x8).", "count");
    const QCommandLineOption firstLabel =
        valued("first-label",
               "With --label: the first label's left and top edge, LEFTxTOP (default: centred).", "mm");
    const QCommandLineOption outline = QCommandLineOption(
        QStringLiteral("outline"),
        QStringLiteral(
            "With a sheet: also draw each label's outline in light grey (a test print on plain paper)."));
    const QCommandLineOption writeSettings =
        valued("write-settings",
               "Write the grid as lintra's (code39) or quarnel's (gtin13) settings file instead of printing.",
               "file");
    const QCommandLineOption column =
        valued("column",
               "Read the data as a spreadsheet (CSV) and print the field in this column: a number from 1, "
               "or with --header a name from the first line.",
               "column");
    const QCommandLineOption delimiter =
        valued("delimiter",
               "With --column: the field separator, , ; or tab (default: decided from the first line).", "c");
    const QCommandLineOption header = QCommandLineOption(
        QStringLiteral("header"),
        QStringLiteral("With --column: the first line names the columns; it prints nothing."));
    const QCommandLineOption addCheckDigit = QCommandLineOption(
        QStringLiteral("add-check-digit"),
        QStringLiteral("gtin13: a line of 12 digits gets its check digit computed (13 digits are checked)."));
    parser.addOptions({help,    version, symbology, data,      encoding, settings,      labelsPerRow,
                       rows,    top,     left,      hgap,      vpitch,   lineThickness, output,
                       printer, dpi,     threads,   pageSize,  start,    copies,        offsetX,
                       offsetY, skipped, check,     reduction, snapDpi,  printerDpi,    calibration});
    parser.addOptions({sheet, listSheets, label, pitch, grid, firstLabel, outline, writeSettings});
    parser.addOptions({column, delimiter, header, addCheckDigit, measureCalibration, annotate});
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
    parser.addOptions({origin, saveProfile, showProfile, noProfile});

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
                o.snapDpi = parseDpi(QStringLiteral("snap-dpi"), parser.value(snapDpi));
            }
        }
    };

    try {
        BatchOptions& o = result.options;
        // A repeated option would silently take one of the values; say so instead.
        for (const QString& name : parser.optionNames())
            if (parser.optionNames().count(name) > 1)
                throw UsageError{QStringLiteral("--%1 given more than once").arg(name)};
        const QStringList positional = parser.positionalArguments();
        if (parser.isSet(listSheets)) {
            // A listing needs nothing else.
            if (positional.size() > 1)
                throw UsageError{QStringLiteral("--list-sheets takes one TEXT at most")};
            for (const QString& name : parser.optionNames())
                if (name != QLatin1String("list-sheets"))
                    throw UsageError{
                        QStringLiteral("--list-sheets lists the sheets only: leave out --%1").arg(name)};
            o.listSheets = true;
            o.listSheetsText = positional.value(0);
            result.action = ParsedCommandLine::Action::Run;
            return result;
        }
        if (!positional.isEmpty())
            throw UsageError{QStringLiteral("unexpected argument '%1'").arg(positional[0])};

        if (parser.isSet(measureCalibration)) {
            // The page says how it was drawn: only the printer's resolution may be added.
            for (const QString& name : parser.optionNames())
                if (!measureCalibration.names().contains(name) && !printerDpi.names().contains(name) &&
                    !saveProfile.names().contains(name) && !annotate.names().contains(name))
                    throw UsageError{QStringLiteral("--measure-calibration takes only --printer-dpi, "
                                                    "--save-profile and --annotate, not --%1")
                                         .arg(name)};
            // What the scan shows may be kept as a queue's printer profile at once.
            if (parser.isSet(saveProfile)) {
                o.profileQueue = parser.value(saveProfile);
                if (const auto refusal = queueNameRefusal(o.profileQueue))
                    throw UsageError{QStringLiteral("--save-profile: %1").arg(*refusal)};
            }
            o.measureCalibrationPath = parser.value(measureCalibration);
            if (o.measureCalibrationPath.isEmpty())
                throw UsageError{QStringLiteral("--measure-calibration: empty file name")};
            if (parser.isSet(annotate)) {
                o.annotatePath = parser.value(annotate);
                if (o.annotatePath.isEmpty())
                    throw UsageError{QStringLiteral("--annotate: empty file name")};
            }
            if (parser.isSet(printerDpi))
                o.printerDpi = parseDpi(QStringLiteral("printer-dpi"), parser.value(printerDpi));
            result.action = ParsedCommandLine::Action::Run;
            return result;
        }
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
            else if (name == QLatin1String("utf-16le") || name == QLatin1String("utf16le"))
                o.encoding = DataEncoding::Utf16Le;
            else if (name == QLatin1String("utf-16be") || name == QLatin1String("utf16be"))
                o.encoding = DataEncoding::Utf16Be;
            else if (name == QLatin1String("auto"))
                o.encoding = DataEncoding::Auto;
            else
                throw UsageError{
                    QStringLiteral("--encoding: unknown encoding '%1' (use utf-8, windows-1252, utf-16le, "
                                   "utf-16be or auto)")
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
        o.writeSettingsPath = parser.value(writeSettings);
        if (parser.isSet(writeSettings)) {
            if (o.writeSettingsPath.isEmpty())
                throw UsageError{QStringLiteral("--write-settings: empty file name")};
            if (parser.isSet(output) || parser.isSet(printer) || o.check || parser.isSet(calibration))
                throw UsageError{
                    QStringLiteral("--write-settings writes the settings file instead of printing: "
                                   "leave out -o, --printer, --check and --calibration")};
        }
        o.column = parseColumn(parser, column, delimiter, header);
        o.addCheckDigit = parser.isSet(addCheckDigit);
        if (o.addCheckDigit && o.symbology == SymbologyKind::Code39)
            throw UsageError{
                QStringLiteral("--add-check-digit applies to gtin13 only: Code 39 labels carry no "
                               "check character")};
        // The window programs read one code a line as it stands: a settings file cannot carry these.
        if (!o.writeSettingsPath.isEmpty() && (o.column.given() || o.addCheckDigit))
            throw UsageError{
                QStringLiteral("--write-settings: lintra and quarnel read one code a line as it stands: "
                               "leave out --column and --add-check-digit")};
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
        } else if (!o.check && o.writeSettingsPath.isEmpty()) {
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
            o.pageSizeGiven = true;
        }
        const bool described =
            parser.isSet(label) || parser.isSet(pitch) || parser.isSet(grid) || parser.isSet(firstLabel);
        if (parser.isSet(sheet)) {
            if (described)
                throw UsageError{
                    QStringLiteral("give either --sheet or --label, --pitch and --grid, not both")};
            o.sheetName = parser.value(sheet).trimmed();
            if (o.sheetName.isEmpty())
                throw UsageError{QStringLiteral("--sheet: empty sheet name (--list-sheets lists them)")};
        } else if (described) {
            if (!parser.isSet(label) || !parser.isSet(pitch) || !parser.isSet(grid))
                throw UsageError{
                    QStringLiteral("a sheet not in the catalogue needs all of --label WxH, --pitch "
                                   "XxY and --grid CxR")};
            const QStringList counts =
                parser.value(grid).trimmed().split(QLatin1Char('x'), Qt::KeepEmptyParts, Qt::CaseInsensitive);
            if (counts.size() != 2)
                throw UsageError{
                    QStringLiteral("--grid: '%1' is not columns x rows").arg(parser.value(grid))};
            const long columns = parseWhole(QStringLiteral("grid"), counts[0], 1, 1000);
            const long rowCount = parseWhole(QStringLiteral("grid"), counts[1], 1, 1000);
            std::optional<std::pair<double, double>> first;
            if (parser.isSet(firstLabel))
                first = parseMmPair(QStringLiteral("first-label"), parser.value(firstLabel));
            o.sheet = describedSheet(o.pageSize, parseMmPair(QStringLiteral("label"), parser.value(label)),
                                     parseMmPair(QStringLiteral("pitch"), parser.value(pitch)),
                                     {columns, rowCount}, first);
        }
        o.outline = parser.isSet(outline);
        if (o.outline && o.sheetName.isEmpty() && !o.sheet)
            throw UsageError{QStringLiteral("--outline draws a sheet's labels: give --sheet or --label")};
        if (o.output == OutputKind::Png)
            if (const auto refusal = pngPageRefusal(o.pageSize, o.dpi))
                throw UsageError{QStringLiteral("--dpi %1: %2 (%3 x %4 mm): lower --dpi or print to PDF")
                                     .arg(o.dpi)
                                     .arg(*refusal)
                                     .arg(o.pageSize.size(QPageSize::Millimeter).width())
                                     .arg(o.pageSize.size(QPageSize::Millimeter).height())};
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
            o.printerDpi = parseDpi(QStringLiteral("printer-dpi"), parser.value(printerDpi));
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
