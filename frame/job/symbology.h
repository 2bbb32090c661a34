// The two plug-in points of a symbology: the line filter and the composition of one label.
#pragma once

#include "frame/job/label_state.h"
#include "frame/printing/module_row.h"
#include "frame/printing/printer.h"
#include "frame/settings/app_profile.h"
#include "frame/settings/settings.h"

#include <QString>
#include <QStringList>
#include <optional>

// How labelsheet fits bars to a printer's dots; the default is the programs' own drawing.
struct BarAdjustment {
    double reductionMm = 0; // every bar this much narrower, half on each side, its centre kept
    double snapDpi = 0;     // module width a whole number of dots at this resolution; 0: as set
    bool operator==(const BarAdjustment&) const = default;
};

// What a label composition draws with: the surface, the cursor and label values, the settings and renderer.
struct LabelContext {
    Printer& printer;
    LabelState& state;
    const Module1::SettingsRecord& settings;
    RendererVariant renderer;
    BarAdjustment bars = {};
    // The printer as a surface that takes whole module strings, found once (DrawModules).
    ModuleSurface* modules = nullptr;
    bool modulesLooked = false;
    // DrawModules' module width and trims, worked out again only when what they come from changes.
    struct ModuleGeometry {
        double nominalMm = -1, snapDpi = -1, reductionMm = -1;
        double widthMm = 0, trimLeftMm = 0, trimRightMm = 0;
    } geometry = {};
};

// What sizes, fits and checks need to know of a symbology, from its standard: the plug-in's one table of
// facts, read by every output and check.
struct SymbologyFacts {
    QString name; // "Code 39"
    // Light space the standard asks for before and after the bars, in modules.
    int quietLeftModules;
    int quietRightModules;
    // The module widths the standard allows, mm; no upper limit when maxModuleMm is 0.
    float minModuleMm;
    float maxModuleMm;
    // A label of standard length: its characters, and its width in modules.
    qsizetype standardLength;
    int standardModules;
    // A line that prints and scans, for pages that need a symbol when the data gives none.
    QString sampleLine;
};

// One data line as labelsheet judges it: the text to print, or why the line is skipped; what will not scan
// on an accepted line; and the spreadsheet leftovers taken off before it was judged.
struct LineReading {
    std::optional<QString> text;
    QString skipReason;              // when there is no text
    bool blank = false;              // skipped for holding nothing to print (an empty line, spaces only)
    QStringList warnings;            // printed all the same, and will not scan as meant
    QStringList remarks;             // printed and sound, but read one way of two (said, never a defect)
    bool textMarkRemoved = false;    // a leading ' (a spreadsheet's mark for a number kept as text)
    bool groupSpacesRemoved = false; // spaces between the digit groups printed under the bars
};

class Symbology {
public:
    virtual ~Symbology() = default;
    virtual const SymbologyFacts& facts() const = 0;
    // Why filterLine skips `line`, or nothing when it accepts it; the filter itself stays silent.
    virtual std::optional<QString> skipReason(const QString& line) const = 0;
    // What in an accepted line's text will not scan as it stands (printed all the same); a line with very
    // many such faults gets a few messages and one that counts the others.
    virtual QStringList textWarnings(const QString& text) const = 0;
    // The line as read in; nothing (skip it) or the text to compose.
    virtual std::optional<QString> filterLine(const QString& line) const = 0;
    // Draws one label at (CursorX, CursorY); leaves CursorX at its right end and CursorY unchanged.
    virtual void composeLabel(const QString& text, LabelContext& ctx) const = 0;
    // The modules from the first bar of `text`'s symbol to its last; a fixed-width symbol has its standard
    // width.
    virtual int symbolModules(const QString& text) const {
        (void)text;
        return facts().standardModules;
    }
    // The whole story of one line: the filter's result with its reason or warnings.
    virtual LineReading read(const QString& line) const {
        LineReading r;
        r.text = filterLine(line);
        if (r.text)
            r.warnings = textWarnings(*r.text);
        else
            r.skipReason = skipReason(line).value_or(QStringLiteral("skipped"));
        return r;
    }
};
