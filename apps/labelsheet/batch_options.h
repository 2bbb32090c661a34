// labelsheet's command line: what the user asked for, and the parser that turns arguments into it.
#pragma once

#include "frame/job/csv_column.h"
#include "frame/job/data_file.h"
#include "frame/sheets/sheet_catalogue.h"

#include <QPageSize>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

// The narrowest Code 39 module labelsheet prints, from the command line or a settings file: 0.1 mm is below
// what printers and scanners resolve (a dot at 254 dpi), and a module that rounds to no device unit prints
// no bar at all.
inline constexpr float kMinLineThicknessMm = 0.1f;

enum class SymbologyKind { Code39, Gtin13 };
enum class OutputKind { Pdf, Png, Printer };

// Single settings fields given on the command line; each replaces the settings file's value.
struct SettingsOverrides {
    std::optional<int16_t> labelsPerRow;
    std::optional<int16_t> rows;
    std::optional<float> topMm;
    std::optional<float> leftMm;
    std::optional<float> hgapMm;
    std::optional<float> vpitchMm;
    std::optional<float> lineThicknessMm; // Code 39 only
};

struct BatchOptions {
    SymbologyKind symbology = SymbologyKind::Code39;
    QString dataPath;                           // "-" is standard input; empty: the settings file's data path
    DataEncoding encoding = DataEncoding::Auto; // how the data file's bytes become text
    QString settingsPath;                       // empty: the program's defaults
    SettingsOverrides overrides;

    OutputKind output = OutputKind::Pdf;
    QString outputPath;  // PDF file, or the PNG name the pages are numbered from
    QString printerName; // OutputKind::Printer
    int dpi = 300;       // PNG pages
    int threads = 0;     // PDF pages composed and compressed at once; 0: one per core
    int pagesPerFile = 0; // PDF: NAME-0001.pdf, ... of at most this many pages each; 0: one file
    int pagesPerJob = 0;  // printer queue: jobs of at most this many pages each; 0: one job
    QPageSize pageSize{QPageSize::A4};

    int start = 0;  // cells left empty at the start of the first page
    int copies = 1; // labels per accepted line
    double offsetXMm = 0;
    double offsetYMm = 0;

    bool listSkipped = false;
    bool check = false;

    DataColumn column;          // spreadsheet data (labelsheet only)
    bool addCheckDigit = false; // gtin13: a line of 12 digits gets its check digit
    bool upcA = false;          // gtin13: a line of 12 digits is a UPC-A code, printed with a leading 0
    bool keepWrongCheckDigits = false; // gtin13: print a wrong check digit as it stands

    // Bars fitted to a printer's dots (labelsheet only).
    double barWidthReductionMm = 0;
    double snapDpi = 0;             // 0: no snapping
    bool snapToPrinterDpi = false;  // --snap-dpi printer: the queue's own resolution, found at the run
    bool noSnap = false;            // --no-snap: on a queue of known resolution, the exact module all the same
    double printerDpi = 0;          // --check's inspection at this resolution without snapping; 0: none
    bool calibration = false;       // print the calibration page instead of the data
    QString measureCalibrationPath; // read this scan of a printed calibration page instead of printing
    QString annotatePath;           // and draw what was found over it into this PNG

    // A sheet of labels each symbol is centred in: --sheet's catalogue name (the run looks it up and puts
    // the entry in `sheet`), or --label, --pitch, --grid and --first-label.
    QString sheetName;
    std::optional<LabelSheet> sheet;
    bool pageSizeGiven = false; // --page-size wins over the sheet's page
    bool outline = false;       // draw each label's outline
    QString writeSettingsPath;  // write the window programs' settings file instead of printing
    QStringList notInSettings;  // options given that a settings file cannot hold ("--start", ...)
    bool listSheets = false;
    QString listSheetsText; // only the entries holding this text

    // On a printer queue: marks from the printable area's corner (as the window programs print) or from the
    // paper's corner (as in a file).
    // Without --origin: a sheet from the paper's corner (its figures are), a grid in mm from the printable
    // area's.
    enum class Origin { Printable, Paper };
    Origin origin = Origin::Printable;
    bool originGiven = false;
    bool noProfile = false; // --printer without the queue's printer profile
    // Which of the profile's options the command line gave: those override the profile.
    struct Given {
        bool offsetX = false, offsetY = false, reduction = false, snapDpi = false;
    } given;
    QString profileQueue; // --save-profile, --show-profile
};

struct ParsedCommandLine {
    enum class Action { Run, Help, Version, UsageError, SaveProfile, ShowProfile };
    Action action = Action::UsageError;
    BatchOptions options;
    QString text; // help or version text for standard output; the usage error for standard error
};

// Pure: no file is touched, nothing is printed. args[0] is the program name.
ParsedCommandLine parseBatchCommandLine(const QStringList& args);

// Every spelling of the options that take a value ("--data", "-o", "--output", ...), from the one table
// of options.
QStringList optionsTakingValues();

// "code39", "gtin13"
QString symbologyName(SymbologyKind kind);
