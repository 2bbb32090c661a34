// labelsheet's command line: what the user asked for, and the parser that turns arguments into it.
#include "apps/labelsheet/batch_options.h"

#include "frame/printing/qt_printer.h"
#include "frame/settings/printer_profile.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QSizeF>
#include <algorithm>
#include <array>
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

// Every option once: its names, the value it takes (none for a switch) and its help; the help lists them
// in this order.
enum Opt : int {
    Help,
    Version,
    Symbology,
    Data,
    Encoding,
    Settings,
    LabelsPerRow,
    Rows,
    Top,
    Left,
    Hgap,
    Vpitch,
    LineThickness,
    Output,
    Printer,
    Dpi,
    Threads,
    PagesPerFile,
    PagesPerJob,
    PageSize,
    Start,
    Copies,
    OffsetX,
    OffsetY,
    Skipped,
    Check,
    Reduction,
    SnapDpi,
    PrinterDpi,
    Calibration,
    Sheet,
    ListSheets,
    Label,
    Pitch,
    Grid,
    FirstLabel,
    Outline,
    WriteSettings,
    Column,
    Delimiter,
    Header,
    AddCheckDigit,
    MeasureCalibration,
    Annotate,
    Origin,
    SaveProfile,
    ShowProfile,
    NoProfile,
    UpcA,
    KeepWrongCheckDigits,
    NoSnap,
    kOptionCount
};

struct OptionRow {
    Opt id;
    const char* names; // comma-separated, the long name last
    const char* value; // nullptr: a switch
    const char* help;
};

const OptionRow kOptions[] = {
    {Help, "h,help", nullptr, "Show this help and exit."},
    {Version, "V,version", nullptr, "Show the version and exit."},
    {Symbology, "symbology", "name", "code39 or gtin13 (required; also code-39, ean13, ean-13)."},
    {Data, "data", "file",
     "Data file, one code per line; - reads standard input. Replaces the settings file's data path."},
    {Encoding, "encoding", "name",
     "The data file's text: utf-8, windows-1252, utf-16le, utf-16be, or auto (default): UTF-16 when the file "
     "begins with a UTF-16 byte order mark, UTF-8 when the whole file is valid UTF-8 or begins with its byte "
     "order mark, else Windows-1252."},
    {Settings, "settings", "file",
     "Settings file in lintra's (code39) or quarnel's (gtin13) format; default: the programs' defaults."},
    {LabelsPerRow, "labels-per-row", "n", "Labels in one row."},
    {Rows, "rows", "n", "Label rows on one page."},
    {Top, "top", "mm", "Top of the first row."},
    {Left, "left", "mm", "Left edge of the first label of each row."},
    {Hgap, "hgap", "mm", "Gap after each symbol."},
    {Vpitch, "vpitch", "mm", "Distance from the top of one row to the next."},
    {LineThickness, "line-thickness", "mm", "Width of one bar module (code39 only)."},
    {Output, "o,output", "file",
     "Output file: NAME.pdf (vector PDF) or NAME.png (one PNG per page, NAME-1.png, ...)."},
    {Printer, "printer", "name", "Print on this printer queue."},
    {Dpi, "dpi", "n", "Resolution of PNG pages (default 300)."},
    {Threads, "threads", "n",
     "PDF pages composed and compressed at once (default: one per usable core); the file is the same."},
    {PagesPerFile, "pages-per-file", "n",
     "PDF output as NAME-0001.pdf, NAME-0002.pdf, ... of at most N pages each, all named once the whole run "
     "has succeeded."},
    {PagesPerJob, "pages-per-job", "n",
     "Printer output as print jobs of at most N pages each, \"(job K of M)\" in their titles, all sent once the "
     "whole run has succeeded (a printer class spreads them over its printers)."},
    {PageSize, "page-size", "name", "Page size: A4 (default), Letter, A5, ... or WIDTHxHEIGHT in mm."},
    {Start, "start", "n", "Leave the first N cells of the first page empty (a partly used sheet)."},
    {Copies, "copies", "n", "Print every accepted line N times."},
    {OffsetX, "offset-x", "mm", "Shift everything to the right."},
    {OffsetY, "offset-y", "mm", "Shift everything down."},
    {Skipped, "skipped", nullptr,
     "List every skipped line, and every warning, with its line number and the reason."},
    {Check, "check", nullptr,
     "Print nothing; report what would fail at a scanner or on paper (exit 1 if any)."},
    {Reduction, "bar-width-reduction", "mm",
     "Draw every bar this much narrower, half on each side (default 0): printers widen bars."},
    {SnapDpi, "snap-dpi", "n",
     "Make the module a whole number of printer dots at N dpi (such as 300 or 203.2, or 8dpmm for dots per "
     "mm) and start labels on that dot grid; 'printer' for N takes the --printer queue's resolution."},
    {PrinterDpi, "printer-dpi", "n",
     "With --check: inspect for a printer of N dpi without snapping. With --measure-calibration: the "
     "printer's resolution."},
    {Calibration, "calibration", nullptr,
     "Print one calibration page: rulers, a cross at the grid's origin, the symbol at bar width reductions 0 "
     "to 0.12 mm and the marks --measure-calibration reads."},
    {Sheet, "sheet", "name",
     "Print on this label sheet (a name or a maker's product code; --list-sheets shows them): its page and "
     "grid, each symbol centred in its label."},
    {ListSheets, "list-sheets", nullptr,
     "List the known sheets, one a line (only those holding TEXT when it follows), and exit."},
    {Label, "label", "size", "A sheet not in the catalogue: the label's size, WIDTHxHEIGHT in mm (70x37)."},
    {Pitch, "pitch", "mm", "With --label: left edge to left edge, top to top of neighbouring labels (XxY)."},
    {Grid, "grid", "count", "With --label: columns and rows of labels (3x8)."},
    {FirstLabel, "first-label", "mm",
     "With --label: the first label's left and top edge, LEFTxTOP (default: centred)."},
    {Outline, "outline", nullptr,
     "With a sheet: also draw each label's outline in light grey (a test print on plain paper)."},
    {WriteSettings, "write-settings", "file",
     "Write the grid as lintra's (code39) or quarnel's (gtin13) settings file instead of printing."},
    {Column, "column", "column",
     "Read the data as a spreadsheet (CSV) and print the field in this column: a number from 1, or with "
     "--header a name from the first line."},
    {Delimiter, "delimiter", "c",
     "With --column: the field separator, , ; or tab (default: decided from the first line)."},
    {Header, "header", nullptr, "With --column: the first line names the columns; it prints nothing."},
    {AddCheckDigit, "add-check-digit", nullptr,
     "gtin13: a line of 12 digits gets its check digit computed (13 digits are checked)."},
    {MeasureCalibration, "measure-calibration", "scan",
     "Read a scan of a printed calibration page: the printer's offset and dot gain, and the options that "
     "make up for them (--printer-dpi N gives the printer's resolution)."},
    {Annotate, "annotate", "file",
     "With --measure-calibration: draw what was found over the scan into this PNG file."},
    {Origin, "origin", "where",
     "On a printer queue, measure from the printable area's corner (printable, the default for a grid in "
     "mm) or from the paper's corner (paper, as in a file; the default for a sheet)."},
    {SaveProfile, "save-profile", "queue",
     "Save --offset-x, --offset-y, --bar-width-reduction and --snap-dpi as the printer profile of this "
     "queue; --printer on it then applies them."},
    {ShowProfile, "show-profile", "queue",
     "Show the printer profile of this queue as the options it stands for."},
    {NoProfile, "no-profile", nullptr, "With --printer: leave the queue's printer profile unused."},
    {UpcA, "upc-a", nullptr,
     "gtin13: a line of 12 digits is a UPC-A code (its check digit verified), printed as the GTIN-13 with a "
     "leading 0."},
    {KeepWrongCheckDigits, "keep-wrong-check-digits", nullptr,
     "gtin13: print a line whose check digit is wrong as it stands (scanner tests); without it such a line "
     "is skipped."},
    {NoSnap, "no-snap", nullptr,
     "With --printer: keep the exact module on a queue whose resolution is known (by default it is snapped "
     "to the queue's dots)."},
};
static_assert(std::size(kOptions) == kOptionCount, "one row per option, in the order of Opt");

QStringList namesOf(const OptionRow& row) {
    return QString::fromLatin1(row.names).split(QLatin1Char(','));
}

// The parsed command line, asked by option.
class Args {
public:
    explicit Args(const QStringList& args) {
        for (const OptionRow& row : kOptions) {
            Q_ASSERT(row.id == Opt(options_.size()));
            options_.push_back(row.value
                                   ? QCommandLineOption(namesOf(row), QString::fromLatin1(row.help),
                                                        QString::fromLatin1(row.value))
                                   : QCommandLineOption(namesOf(row), QString::fromLatin1(row.help)));
        }
        parser_.setApplicationDescription(QStringLiteral(
            "Prints label sheets of Code 39 or GTIN-13 bar codes, one label per accepted data line,\n"
            "to a PDF file, PNG pages or a printer queue, as lintra and quarnel print them."));
        parser_.addOptions(QList<QCommandLineOption>(options_.begin(), options_.end()));
        parsed_ = parser_.parse(args);
    }
    bool parsed() const { return parsed_; }
    QString errorText() const { return parser_.errorText(); }
    QString helpText() const { return parser_.helpText(); }
    bool set(Opt o) const { return parser_.isSet(options_[o]); }
    QString value(Opt o) const { return parser_.value(options_[o]); }
    // The long name, as messages show it.
    QString name(Opt o) const { return options_[o].names().last(); }
    QStringList given() const { return parser_.optionNames(); }
    QStringList positional() const { return parser_.positionalArguments(); }
    // The first option given that is none of `allowed`.
    std::optional<QString> otherThan(std::initializer_list<Opt> allowed) const {
        for (const QString& given : parser_.optionNames())
            if (std::none_of(allowed.begin(), allowed.end(),
                             [&](Opt o) { return options_[o].names().contains(given); }))
                return given;
        return std::nullopt;
    }

private:
    QCommandLineParser parser_;
    std::vector<QCommandLineOption> options_;
    bool parsed_ = false;
};

long whole(const Args& a, Opt o, long lo, long hi) {
    return parseWhole(a.name(o), a.value(o), lo, hi);
}

// A printer's resolution in dots per inch, to a tenth (a head of 8 dots a mm is 203.2 dpi), or in dots per
// millimetre as "8dpmm".
double resolution(const Args& a, Opt o) {
    QString t = a.value(o).trimmed();
    const bool perMm = t.endsWith(QLatin1String("dpmm"), Qt::CaseInsensitive);
    if (perMm)
        t.chop(4);
    bool ok = false;
    double v = t.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        throw UsageError{QStringLiteral("--%1: '%2' is not a resolution (dpi, such as 300 or 203.2, or dots "
                                        "per mm, such as 8dpmm)")
                             .arg(a.name(o), a.value(o))};
    if (perMm)
        v *= 25.4;
    v = std::round(v * 10) / 10;
    if (v < kMinSnapDpi || v > kMaxSnapDpi)
        throw UsageError{QStringLiteral("--%1: %2 is outside %3..%4")
                             .arg(a.name(o), a.value(o))
                             .arg(kMinSnapDpi)
                             .arg(kMaxSnapDpi)};
    return v;
}

// --column, --delimiter and --header: the latter two only say how to read columns.
DataColumn parseColumn(const Args& a) {
    DataColumn c;
    c.header = a.set(Header);
    if (!a.set(Column)) {
        if (c.header || a.set(Delimiter))
            throw UsageError{QStringLiteral("--%1 applies to --column only")
                                 .arg(c.header ? QStringLiteral("header") : QStringLiteral("delimiter"))};
        return c;
    }
    const QString value = a.value(Column).trimmed();
    bool number = !value.isEmpty();
    for (const QChar ch : value)
        number = number && ch >= u'0' && ch <= u'9';
    if (number) {
        c.number = int(parseWhole(a.name(Column), value, 1, 1000000));
    } else if (value.isEmpty()) {
        throw UsageError{QStringLiteral("--column: give a column number (from 1) or, with --header, a name")};
    } else if (!c.header) {
        throw UsageError{QStringLiteral("--column %1: a column name needs --header (or give the column's "
                                        "number, from 1)")
                             .arg(value)};
    } else {
        c.name = value;
    }
    if (a.set(Delimiter)) {
        const QString d = a.value(Delimiter);
        if (d == QLatin1String(",") || d == QLatin1String(";") || d == QLatin1String("\t"))
            c.delimiter = d[0];
        else if (d.compare(QLatin1String("tab"), Qt::CaseInsensitive) == 0)
            c.delimiter = u'\t';
        else
            throw UsageError{QStringLiteral("--delimiter: '%1' is not one of , ; tab").arg(d)};
    }
    return c;
}

// --list-sheets needs nothing else.
void parseListSheets(const Args& a, BatchOptions& o) {
    if (a.positional().size() > 1)
        throw UsageError{QStringLiteral("--list-sheets takes one TEXT at most")};
    if (const auto other = a.otherThan({ListSheets}))
        throw UsageError{QStringLiteral("--list-sheets lists the sheets only: leave out --%1").arg(*other)};
    o.listSheets = true;
    o.listSheetsText = a.positional().value(0);
}

// The page says how it was drawn: only the printer's resolution may be added, and what the scan shows may
// be kept as a queue's printer profile at once.
void parseMeasureCalibration(const Args& a, BatchOptions& o) {
    if (const auto other = a.otherThan({MeasureCalibration, PrinterDpi, SaveProfile, Annotate}))
        throw UsageError{
            QStringLiteral(
                "--measure-calibration takes only --printer-dpi, --save-profile and --annotate, not --%1")
                .arg(*other)};
    if (a.set(SaveProfile)) {
        o.profileQueue = a.value(SaveProfile);
        if (const auto refusal = queueNameRefusal(o.profileQueue))
            throw UsageError{QStringLiteral("--save-profile: %1").arg(*refusal)};
    }
    o.measureCalibrationPath = a.value(MeasureCalibration);
    if (o.measureCalibrationPath.isEmpty())
        throw UsageError{QStringLiteral("--measure-calibration: empty file name")};
    if (a.set(PrinterDpi))
        o.printerDpi = resolution(a, PrinterDpi);
    if (a.set(Annotate)) {
        o.annotatePath = a.value(Annotate);
        if (o.annotatePath.isEmpty())
            throw UsageError{QStringLiteral("--annotate: empty file name")};
    }
}

// The options a printer profile keeps: the offsets, the bar width reduction and the snapping.
void parseBars(const Args& a, BatchOptions& o) {
    o.given = {a.set(OffsetX), a.set(OffsetY), a.set(Reduction), a.set(SnapDpi)};
    if (a.set(OffsetX))
        o.offsetXMm = parseMm(a.name(OffsetX), a.value(OffsetX));
    if (a.set(OffsetY))
        o.offsetYMm = parseMm(a.name(OffsetY), a.value(OffsetY));
    if (a.set(Reduction)) {
        o.barWidthReductionMm = parseNumber(a.name(Reduction), a.value(Reduction));
        // The limit against the module width is checked once the settings are known.
        if (o.barWidthReductionMm < 0 || o.barWidthReductionMm > 10)
            throw UsageError{QStringLiteral("--bar-width-reduction must be from 0 to 10 (mm)")};
    }
    if (a.set(SnapDpi)) {
        if (a.value(SnapDpi).trimmed() == QLatin1String("printer")) {
            if (o.output != OutputKind::Printer)
                throw UsageError{QStringLiteral("--snap-dpi printer needs --printer NAME")};
            o.snapToPrinterDpi = true;
        } else {
            o.snapDpi = resolution(a, SnapDpi);
        }
    }
}

// A printer profile is kept or shown without a sheet: no symbology, data or output.
ParsedCommandLine::Action parseProfileCommand(const Args& a, BatchOptions& o) {
    const bool save = a.set(SaveProfile);
    const Opt option = save ? SaveProfile : ShowProfile;
    if (save && a.set(ShowProfile))
        throw UsageError{QStringLiteral("give either --save-profile or --show-profile, not both")};
    if (save ? a.otherThan({SaveProfile, OffsetX, OffsetY, Reduction, SnapDpi}) : a.otherThan({ShowProfile}))
        throw UsageError{save ? QStringLiteral("--save-profile takes only --offset-x, --offset-y, "
                                               "--bar-width-reduction and --snap-dpi")
                              : QStringLiteral("--show-profile takes no other option")};
    o.profileQueue = a.value(option);
    if (const auto refusal = queueNameRefusal(o.profileQueue))
        throw UsageError{QStringLiteral("--%1: %2").arg(a.name(option), *refusal)};
    if (a.set(SnapDpi) && a.value(SnapDpi).trimmed() == QLatin1String("printer"))
        throw UsageError{QStringLiteral("--save-profile keeps a resolution: give --snap-dpi N")};
    parseBars(a, o);
    return save ? ParsedCommandLine::Action::SaveProfile : ParsedCommandLine::Action::ShowProfile;
}

DataEncoding encodingNamed(const QString& given) {
    const QString name = given.trimmed().toLower();
    if (name == QLatin1String("utf-8") || name == QLatin1String("utf8"))
        return DataEncoding::Utf8;
    if (name == QLatin1String("windows-1252") || name == QLatin1String("cp1252"))
        return DataEncoding::Windows1252;
    if (name == QLatin1String("utf-16le") || name == QLatin1String("utf16le"))
        return DataEncoding::Utf16Le;
    if (name == QLatin1String("utf-16be") || name == QLatin1String("utf16be"))
        return DataEncoding::Utf16Be;
    if (name == QLatin1String("auto"))
        return DataEncoding::Auto;
    throw UsageError{QStringLiteral("--encoding: unknown encoding '%1' (use utf-8, windows-1252, utf-16le, "
                                    "utf-16be or auto)")
                         .arg(given)};
}

// What is printed: the symbology, the data and the settings file.
void parseSource(const Args& a, BatchOptions& o) {
    if (!a.set(Symbology))
        throw UsageError{QStringLiteral("--symbology is required (code39 or gtin13)")};
    // What shops and label tools call them too.
    const QString name = a.value(Symbology).trimmed().toLower();
    if (name == QLatin1String("code39") || name == QLatin1String("code-39"))
        o.symbology = SymbologyKind::Code39;
    else if (name == QLatin1String("gtin13") || name == QLatin1String("gtin-13") ||
             name == QLatin1String("ean13") || name == QLatin1String("ean-13"))
        o.symbology = SymbologyKind::Gtin13;
    else
        throw UsageError{
            QStringLiteral("unknown symbology '%1' (use code39 or gtin13)").arg(a.value(Symbology))};
    o.dataPath = a.value(Data);
    if (a.set(Data) && o.dataPath.isEmpty())
        throw UsageError{QStringLiteral("--data: empty file name")};
    if (a.set(Encoding))
        o.encoding = encodingNamed(a.value(Encoding));
    o.settingsPath = a.value(Settings);
    if (a.set(Settings) && o.settingsPath.isEmpty())
        throw UsageError{QStringLiteral("--settings: empty file name")};
}

// Single settings fields, each replacing the settings file's.
void parseFields(const Args& a, BatchOptions& o) {
    SettingsOverrides& s = o.overrides;
    for (auto [opt, field] : {std::pair{LabelsPerRow, &s.labelsPerRow}, std::pair{Rows, &s.rows}})
        if (a.set(opt))
            *field = int16_t(whole(a, opt, -32768, 32767));
    for (auto [opt, field] :
         {std::pair{Top, &s.topMm}, std::pair{Left, &s.leftMm}, std::pair{Hgap, &s.hgapMm},
          std::pair{Vpitch, &s.vpitchMm}, std::pair{LineThickness, &s.lineThicknessMm}})
        if (a.set(opt))
            *field = parseMm(a.name(opt), a.value(opt));
    if (s.lineThicknessMm && o.symbology == SymbologyKind::Gtin13)
        throw UsageError{
            QStringLiteral("--line-thickness applies to code39 only: GTIN-13 modules are 0.325 mm")};
    if (s.lineThicknessMm && !(*s.lineThicknessMm >= kMinLineThicknessMm))
        throw UsageError{
            QStringLiteral("--line-thickness must be at least %1 (mm)").arg(double(kMinLineThicknessMm))};
}

// --write-settings writes the window programs' settings file instead of printing.
void parseWriteSettings(const Args& a, BatchOptions& o) {
    o.writeSettingsPath = a.value(WriteSettings);
    if (!a.set(WriteSettings))
        return;
    if (o.writeSettingsPath.isEmpty())
        throw UsageError{QStringLiteral("--write-settings: empty file name")};
    // --printer names the queue the window program will print on: the grid is measured for it.
    if (a.set(Output) || o.check || a.set(Calibration))
        throw UsageError{QStringLiteral("--write-settings writes the settings file instead of printing: "
                                        "leave out -o, --check and --calibration")};
    // Given, but no settings file holds them: the run says so.
    for (const Opt held : {Start, Copies, OffsetX, OffsetY, Reduction, SnapDpi, Outline, Encoding})
        if (a.set(held))
            o.notInSettings << QStringLiteral("--") + a.name(held);
}

// Spreadsheet columns and check digits, which the window programs cannot read from a settings file.
void parseLines(const Args& a, BatchOptions& o) {
    o.column = parseColumn(a);
    o.addCheckDigit = a.set(AddCheckDigit);
    if (o.addCheckDigit && o.symbology == SymbologyKind::Code39)
        throw UsageError{QStringLiteral(
            "--add-check-digit applies to gtin13 only: Code 39 labels carry no check character")};
    o.upcA = a.set(UpcA);
    o.keepWrongCheckDigits = a.set(KeepWrongCheckDigits);
    if ((o.upcA || o.keepWrongCheckDigits) && o.symbology == SymbologyKind::Code39)
        throw UsageError{
            QStringLiteral("--%1 applies to gtin13 only: Code 39 labels carry no check character")
                .arg(a.name(o.upcA ? UpcA : KeepWrongCheckDigits))};
    if (o.upcA && o.addCheckDigit)
        throw UsageError{
            QStringLiteral("--upc-a and --add-check-digit read 12-digit lines two ways: give one")};
    if (!o.writeSettingsPath.isEmpty() &&
        (o.column.given() || o.addCheckDigit || o.upcA || o.keepWrongCheckDigits))
        throw UsageError{QStringLiteral("--write-settings: lintra and quarnel read one code a line as it "
                                        "stands: leave out --column, --add-check-digit, --upc-a and "
                                        "--keep-wrong-check-digits")};
}

// Where the labels go: a PDF file, PNG pages or a printer queue, and the page they are printed on.
void parseOutput(const Args& a, BatchOptions& o) {
    if (a.set(Output) && a.set(Printer))
        throw UsageError{QStringLiteral("give either -o FILE or --printer NAME, not both")};
    if (a.set(Output)) {
        o.outputPath = a.value(Output);
        const QString suffix = QFileInfo(o.outputPath).suffix().toLower();
        if (suffix == QLatin1String("pdf"))
            o.output = OutputKind::Pdf;
        else if (suffix == QLatin1String("png"))
            o.output = OutputKind::Png;
        else
            throw UsageError{QStringLiteral("-o %1: the name must end in .pdf or .png").arg(o.outputPath)};
    } else if (a.set(Printer)) {
        o.output = OutputKind::Printer;
        o.printerName = a.value(Printer);
        if (o.printerName.isEmpty())
            throw UsageError{QStringLiteral("--printer: empty printer name")};
    } else if (!o.check && o.writeSettingsPath.isEmpty()) {
        throw UsageError{QStringLiteral("no output: give -o FILE.pdf, -o FILE.png or --printer NAME")};
    }
    if (a.set(Dpi)) {
        if (o.output != OutputKind::Png)
            throw UsageError{QStringLiteral("--dpi applies to PNG output only")};
        o.dpi = int(whole(a, Dpi, 1, 2400));
    }
    if (a.set(Threads)) {
        if (o.output != OutputKind::Pdf || o.outputPath.isEmpty())
            throw UsageError{QStringLiteral("--threads applies to PDF output only")};
        o.threads = int(whole(a, Threads, 1, 256));
    }
    if (a.set(PagesPerFile)) {
        if (o.output != OutputKind::Pdf || o.outputPath.isEmpty())
            throw UsageError{QStringLiteral("--pages-per-file applies to PDF output only")};
        o.pagesPerFile = int(whole(a, PagesPerFile, 1, 1'000'000));
    }
    if (a.set(PagesPerJob)) {
        if (o.output != OutputKind::Printer)
            throw UsageError{QStringLiteral("--pages-per-job applies to --printer only")};
        o.pagesPerJob = int(whole(a, PagesPerJob, 1, 1'000'000));
    }
    if (a.set(PageSize)) {
        const auto size = pageSizeNamed(a.value(PageSize).trimmed());
        if (!size)
            throw UsageError{QStringLiteral("--page-size: unknown page size '%1'").arg(a.value(PageSize))};
        o.pageSize = *size;
        o.pageSizeGiven = true;
    }
}

// A sheet of labels: from the catalogue, or described by --label, --pitch and --grid.
void parseSheet(const Args& a, BatchOptions& o) {
    const bool described = a.set(Label) || a.set(Pitch) || a.set(Grid) || a.set(FirstLabel);
    if (a.set(Sheet)) {
        if (described)
            throw UsageError{QStringLiteral("give either --sheet or --label, --pitch and --grid, not both")};
        o.sheetName = a.value(Sheet).trimmed();
        if (o.sheetName.isEmpty())
            throw UsageError{QStringLiteral("--sheet: empty sheet name (--list-sheets lists them)")};
    } else if (described) {
        if (!a.set(Label) || !a.set(Pitch) || !a.set(Grid))
            throw UsageError{QStringLiteral(
                "a sheet not in the catalogue needs all of --label WxH, --pitch XxY and --grid CxR")};
        const QStringList counts =
            a.value(Grid).trimmed().split(QLatin1Char('x'), Qt::KeepEmptyParts, Qt::CaseInsensitive);
        if (counts.size() != 2)
            throw UsageError{QStringLiteral("--grid: '%1' is not columns x rows").arg(a.value(Grid))};
        const long columns = parseWhole(a.name(Grid), counts[0], 1, 1000);
        const long rowCount = parseWhole(a.name(Grid), counts[1], 1, 1000);
        std::optional<std::pair<double, double>> first;
        if (a.set(FirstLabel))
            first = parseMmPair(a.name(FirstLabel), a.value(FirstLabel));
        o.sheet = describedSheet(o.pageSize, parseMmPair(a.name(Label), a.value(Label)),
                                 parseMmPair(a.name(Pitch), a.value(Pitch)), {columns, rowCount}, first);
    }
    o.outline = a.set(Outline);
    if (o.outline && o.sheetName.isEmpty() && !o.sheet)
        throw UsageError{QStringLiteral("--outline draws a sheet's labels: give --sheet or --label")};
    if (o.output == OutputKind::Png)
        if (const auto refusal = pngPageRefusal(o.pageSize, o.dpi))
            throw UsageError{QStringLiteral("--dpi %1: %2 (%3 x %4 mm): lower --dpi or print to PDF")
                                 .arg(o.dpi)
                                 .arg(*refusal)
                                 .arg(o.pageSize.size(QPageSize::Millimeter).width())
                                 .arg(o.pageSize.size(QPageSize::Millimeter).height())};
}

// Where on the sheet the job starts, how often each line prints, and how the bars meet the printer's dots.
void parseJob(const Args& a, BatchOptions& o) {
    if (a.set(Start))
        o.start = int(whole(a, Start, 0, 32767));
    if (a.set(Copies))
        o.copies = int(whole(a, Copies, 1, 32767));
    parseBars(a, o);
}

// --check inspects the sheet; it may assume a printer's resolution without snapping to it.
void parseCheck(const Args& a, BatchOptions& o) {
    if (!a.set(PrinterDpi))
        return;
    if (!o.check)
        throw UsageError{QStringLiteral("--printer-dpi applies to --check only")};
    if (a.set(SnapDpi))
        throw UsageError{QStringLiteral("give either --snap-dpi or --printer-dpi, not both")};
    o.printerDpi = resolution(a, PrinterDpi);
}

// A printer queue's own options: where its marks are measured from, and its printer profile.
void parseQueue(const Args& a, BatchOptions& o) {
    o.noSnap = a.set(NoSnap);
    if (o.noSnap && o.output != OutputKind::Printer)
        throw UsageError{QStringLiteral("--no-snap applies to --printer only")};
    if (o.noSnap && a.set(SnapDpi))
        throw UsageError{QStringLiteral("give either --snap-dpi or --no-snap, not both")};
    o.originGiven = a.set(Origin);
    if (a.set(Origin)) {
        if (o.output != OutputKind::Printer)
            throw UsageError{QStringLiteral("--origin applies to --printer only")};
        const QString where = a.value(Origin).trimmed();
        if (where == QLatin1String("paper"))
            o.origin = BatchOptions::Origin::Paper;
        else if (where == QLatin1String("printable"))
            o.origin = BatchOptions::Origin::Printable;
        else
            throw UsageError{
                QStringLiteral("--origin: '%1' is neither printable nor paper").arg(a.value(Origin))};
    }
    o.noProfile = a.set(NoProfile);
    if (o.noProfile && o.output != OutputKind::Printer)
        throw UsageError{QStringLiteral("--no-profile applies to --printer only")};
}

// The calibration page prints its own ladder of reductions, once.
void parseCalibration(const Args& a, BatchOptions& o) {
    o.calibration = a.set(Calibration);
    if (!o.calibration)
        return;
    if (o.check)
        throw UsageError{QStringLiteral("give either --calibration or --check, not both")};
    if (a.set(Reduction))
        throw UsageError{QStringLiteral(
            "--calibration prints its own bar width reductions: leave out --bar-width-reduction")};
    if (a.set(Start) || a.set(Copies))
        throw UsageError{QStringLiteral("--calibration prints one ladder: leave out --start and --copies")};
}

// A run that prints, checks or writes settings: the data, the grid, the output, the job.
void parsePrintRun(const Args& a, BatchOptions& o) {
    parseSource(a, o);
    parseFields(a, o);
    o.check = a.set(Check);
    o.listSkipped = a.set(Skipped);
    parseWriteSettings(a, o);
    parseLines(a, o);
    parseOutput(a, o);
    parseSheet(a, o);
    parseJob(a, o);
    parseCheck(a, o);
    parseQueue(a, o);
    parseCalibration(a, o);
}

} // namespace

QStringList optionsTakingValues() {
    QStringList names;
    for (const OptionRow& row : kOptions)
        if (row.value)
            for (const QString& name : namesOf(row))
                names << (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
    return names;
}

QString symbologyName(SymbologyKind kind) {
    return kind == SymbologyKind::Code39 ? QStringLiteral("code39") : QStringLiteral("gtin13");
}

ParsedCommandLine parseBatchCommandLine(const QStringList& args) {
    const Args a(args);
    ParsedCommandLine result;
    const QString program = args.isEmpty() ? QStringLiteral("labelsheet") : QFileInfo(args[0]).fileName();
    auto usage = [&](const QString& message) {
        result.action = ParsedCommandLine::Action::UsageError;
        result.text = QStringLiteral("%1: %2\nTry '%1 --help' for more information.").arg(program, message);
        return result;
    };
    if (!a.parsed())
        return usage(a.errorText());
    if (a.set(Help)) {
        result.action = ParsedCommandLine::Action::Help;
        result.text = a.helpText();
        return result;
    }
    if (a.set(Version)) {
        result.action = ParsedCommandLine::Action::Version;
        result.text = QStringLiteral("labelsheet %1\n").arg(QStringLiteral(LABELSHEET_VERSION));
        return result;
    }
    try {
        // A repeated option would silently take one of the values; say so instead.
        for (const QString& name : a.given())
            if (a.given().count(name) > 1)
                throw UsageError{QStringLiteral("--%1 given more than once").arg(name)};
        result.action = ParsedCommandLine::Action::Run;
        if (a.set(ListSheets))
            parseListSheets(a, result.options);
        else if (!a.positional().isEmpty())
            throw UsageError{QStringLiteral("unexpected argument '%1'").arg(a.positional()[0])};
        else if (a.set(MeasureCalibration))
            parseMeasureCalibration(a, result.options);
        else if (a.set(SaveProfile) || a.set(ShowProfile))
            result.action = parseProfileCommand(a, result.options);
        else
            parsePrintRun(a, result.options);
    } catch (const UsageError& e) {
        return usage(e.message);
    }
    return result;
}
