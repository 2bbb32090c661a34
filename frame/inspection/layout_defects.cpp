// labelsheet's layout inspection: what would make a sheet fail at a scanner or on paper, found from what the
// job draws; --check runs it alone, every print run beside the drawing.
#include "frame/inspection/layout_defects.h"

#include "frame/job/draw_modules.h"
#include "frame/printing/measuring_surface.h"
#include "frame/printing/module_row.h"
#include "frame/settings/settings.h"
#include "frame/sheets/sheet_geometry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>

namespace {

// Where one label put its marks, in mm. Bars are the black boxes; "marks" also hold its texts.
struct LabelMarks {
    int64_t number = 0;
    int64_t sheet = 0;
    int16_t row = 0, column = 0;
    double barLeft = std::numeric_limits<double>::infinity(), barRight = -barLeft;
    double markLeft = barLeft, markRight = -barLeft, markTop = barLeft, markBottom = -barLeft;
    bool hasBars() const { return barLeft <= barRight; }
    bool hasMarks() const { return markLeft <= markRight; }
    QString where() const {
        return QStringLiteral("label %1 (page %2, row %3, column %4)")
            .arg(number)
            .arg(sheet)
            .arg(row)
            .arg(column);
    }
};

class Findings {
public:
    void add(LayoutDefect::Kind kind, const QString& message) {
        auto& slot = found_[size_t(kind)];
        if (slot.count++ == 0)
            slot.message = message;
    }
    // What `later` found after these.
    void merge(const Findings& later) {
        for (size_t k = 0; k < found_.size(); ++k) {
            if (found_[k].count == 0)
                found_[k].message = later.found_[k].message;
            found_[k].count += later.found_[k].count;
        }
    }
    std::vector<LayoutDefect> list() const {
        std::vector<LayoutDefect> defects;
        for (size_t k = 0; k < found_.size(); ++k)
            if (found_[k].count)
                defects.push_back({LayoutDefect::Kind(k), found_[k].count, found_[k].message, {}});
        return defects;
    }

private:
    struct Slot {
        int64_t count = 0;
        QString message;
    };
    std::array<Slot, size_t(LayoutDefect::Kind::SkippedLine) + 1> found_;
};

QString mm(double v) {
    return QString::number(v, 'f', 3) + QStringLiteral(" mm");
}

QString dots(int n) {
    return QStringLiteral("%1 dot%2").arg(n).arg(n == 1 ? "" : "s");
}

// A surface that keeps only the extent of each label's marks and judges them row by row as the job goes,
// so memory stays flat however long the data is.
class SheetInspector final : public Printer, public ModuleSurface {
public:
    SheetInspector(QSizeF pageMm, double leftZoneMm, double rightZoneMm, QString zoneText, Findings& findings,
                   Printer* drawOn, std::optional<LabelSheet> sheet, QPointF offsetMm)
        : page_(pageMm), leftZone_(leftZoneMm), rightZone_(rightZoneMm), zoneText_(std::move(zoneText)),
          findings_(findings), drawOn_(drawOn), labelSheet_(std::move(sheet)), offset_(offsetMm),
          text_(dynamic_cast<PageSurface*>(drawOn)), modules_(dynamic_cast<ModuleSurface*>(drawOn)) {
        // Text extents come from the front end that lays the text out: the real surface's, or one that draws
        // nowhere when there is none.
        if (!text_) {
            measuring_ = measuringSurface(float(pageMm.width()), float(pageMm.height()));
            text_ = measuring_.get();
        }
    }

    // Every call goes to the real surface first, so its errors end the job before anything is judged.
    void setScaleMode(int16_t mode) override {
        if (drawOn_)
            drawOn_->setScaleMode(mode);
    }
    void Line(float x1, float y1, float x2, float y2, int32_t colour) override {
        if (drawOn_)
            drawOn_->Line(x1, y1, x2, y2, colour);
        drawn_ = true;
        currentX_ = x2;
        currentY_ = y2;
        if (colour == kWhite)
            return; // light: paints over, marks nothing
        const double l = std::min(x1, x2), r = std::max(x1, x2), t = std::min(y1, y2), b = std::max(y1, y2);
        label_.barLeft = std::min(label_.barLeft, l);
        label_.barRight = std::max(label_.barRight, r);
        mark(l, t, r, b);
    }
    // A whole module string: drawn at once where the surface takes it so, marked as one extent.
    void drawModules(const ModuleRow& row) override {
        if (row.count <= 0)
            return;
        if (modules_)
            modules_->drawModules(row);
        else if (drawOn_)
            forEachModuleBox(row, [&](float x1, float x2, int32_t colour) {
                drawOn_->Line(x1, row.y1, x2, row.y2, colour);
            });
        double l = std::numeric_limits<double>::infinity(), r = -l;
        float lastX2 = 0;
        if (row.widthMm > 0 && row.trimLeftMm >= 0 && row.trimLeftMm <= row.trimRightMm &&
            row.trimLeftMm + row.trimRightMm <= row.widthMm) {
            // The bars' extent from the first black module's left edge to the last one's right, each less its
            // trim, at the positions the boxes have: no box is made.
            int64_t first = -1;
            double x = row.startX, firstX = 0, lastX = 0;
            for (int64_t k = 0; k < row.count; ++k) {
                if (row.black(k)) {
                    if (first < 0) {
                        first = k;
                        firstX = x;
                    }
                    lastX = x;
                }
                x += row.widthMm;
            }
            lastX2 = toFloatChecked(x);
            if (first >= 0) {
                l = row.trimLeftMm > 0 ? toFloatChecked(firstX + row.trimLeftMm) : toFloatChecked(firstX);
                r = row.trimRightMm > 0 ? toFloatChecked(lastX + row.widthMm - row.trimRightMm)
                                        : toFloatChecked(lastX + row.widthMm);
            }
        } else {
            forEachModuleBox(row, [&](float x1, float x2, int32_t colour) {
                lastX2 = x2;
                if (colour == kWhite)
                    return;
                l = std::min(l, double(std::min(x1, x2)));
                r = std::max(r, double(std::max(x1, x2)));
            });
        }
        drawn_ = true;
        currentX_ = lastX2;
        currentY_ = row.y2;
        if (l <= r) {
            label_.barLeft = std::min(label_.barLeft, l);
            label_.barRight = std::max(label_.barRight, r);
            mark(l, std::min(row.y1, row.y2), r, std::max(row.y1, row.y2));
        }
    }
    // The job sees the real surface's position; the compositions set it before every text, so the two agree
    // wherever a mark is made.
    float CurrentX() const override { return drawOn_ ? drawOn_->CurrentX() : currentX_; }
    float CurrentY() const override { return drawOn_ ? drawOn_->CurrentY() : currentY_; }
    void setCurrentX(float x) override {
        if (drawOn_)
            drawOn_->setCurrentX(x);
        if (measuring_)
            measuring_->setCurrentX(x);
        currentX_ = x;
    }
    void setCurrentY(float y) override {
        if (drawOn_)
            drawOn_->setCurrentY(y);
        if (measuring_)
            measuring_->setCurrentY(y);
        currentY_ = y;
    }
    void setFontName(const QString& name) override {
        if (drawOn_)
            drawOn_->setFontName(name);
        if (measuring_)
            measuring_->setFontName(name);
    }
    void setFontSize(float points) override {
        if (drawOn_)
            drawOn_->setFontSize(points);
        if (measuring_)
            measuring_->setFontSize(points);
    }
    void Print(const QString& text) override {
        if (drawOn_)
            drawOn_->Print(text);
        if (measuring_) {
            measuring_->setCurrentX(currentX_);
            measuring_->setCurrentY(currentY_);
            measuring_->Print(text);
        }
        drawn_ = true;
        const RectMm r = text_->lastTextInkMm().value_or(RectMm{currentX_, currentY_, currentX_, currentY_});
        mark(r.x1, r.y1, r.x2, r.y2);
        currentY_ = r.y2;
    }
    void NewPage() override {
        if (drawOn_)
            drawOn_->NewPage();
        if (measuring_)
            measuring_->NewPage();
        if (drawn_)
            pendingPages_ = true;
    }

    void setPrintable(double left, double top, double right, double bottom) {
        printable_ = {true, 0, left, top, right, bottom};
    }
    void setSheetOffset(QPointF offsetMm) { offset_ = offsetMm; }
    // The labels the printable area cuts, named in its defect: the first few.
    static constexpr size_t kCutLabelsNamed = 20;
    const std::vector<int64_t>& cutLabels() const { return cutLabels_; }
    // Judged as `whole` judges, from page `firstPage` on.
    void continueFrom(const SheetInspector& whole, int64_t firstPage) {
        printable_ = whole.printable_;
        offset_ = whole.offset_;
        sheet_ = firstPage;
    }
    void addCutLabels(const std::vector<int64_t>& later) {
        for (const int64_t label : later)
            if (cutLabels_.size() < kCutLabelsNamed + 1)
                cutLabels_.push_back(label);
    }

    void beginLabel(int64_t number, const LabelGrid& grid) {
        endLabel();
        if (pendingPages_) {
            ++sheet_;
            pendingPages_ = false;
        }
        label_ = LabelMarks{};
        label_.number = number;
        label_.sheet = sheet_;
        label_.row = grid.row();
        label_.column = grid.column();
    }
    void finish() {
        endLabel();
        endRow();
    }

private:
    void mark(double l, double t, double r, double b) {
        label_.markLeft = std::min(label_.markLeft, l);
        label_.markRight = std::max(label_.markRight, r);
        label_.markTop = std::min(label_.markTop, t);
        label_.markBottom = std::max(label_.markBottom, b);
    }

    void endLabel() {
        if (label_.number == 0)
            return;
        LabelMarks done = label_;
        label_ = LabelMarks{};
        if (!done.hasMarks())
            return;
        checkPage(done);
        if (labelSheet_)
            checkLabel(done);
        const bool sameRow = previous_ && previous_->sheet == done.sheet && previous_->row == done.row;
        if (!sameRow)
            endRow();
        // Marks drawn over the left neighbour's: the two labels print on top of one another.
        if (sameRow && previous_->hasMarks() && done.markLeft < previous_->markRight - 1e-6 &&
            done.markTop < previous_->markBottom - 1e-6 && done.markBottom > previous_->markTop + 1e-6)
            findings_.add(LayoutDefect::Kind::LabelsOverlap,
                          QStringLiteral("%1 reaches %2 into its neighbour on the left")
                              .arg(done.where(), mm(previous_->markRight - done.markLeft)));
        if (done.hasBars()) {
            // Light space before this symbol: up to the left neighbour's marks, or the page's left edge.
            const double before =
                done.barLeft - (sameRow && previous_->hasBars() ? previous_->markRight : 0.0);
            if (before < leftZone_ - 1e-6)
                findings_.add(LayoutDefect::Kind::LeftQuietZone,
                              QStringLiteral("%1 has %2 of light space before its bars; %3 needs %4")
                                  .arg(done.where(), mm(before), zoneText_, mm(leftZone_)));
            if (sameRow && previous_->hasBars())
                checkRightZone(*previous_, done.markLeft);
        }
        // A row's marks must stay clear of the row above it on the same page.
        if (!sameRow) {
            above_ = row_.valid && row_.sheet == done.sheet ? row_ : Extent{};
            row_ = {true, done.sheet, done.markLeft, done.markTop, done.markRight, done.markBottom};
        } else {
            row_.left = std::min(row_.left, done.markLeft);
            row_.top = std::min(row_.top, done.markTop);
            row_.right = std::max(row_.right, done.markRight);
            row_.bottom = std::max(row_.bottom, done.markBottom);
        }
        if (above_.valid && done.markTop < above_.bottom - 1e-6 && done.markBottom > above_.top + 1e-6 &&
            done.markLeft < above_.right && done.markRight > above_.left)
            findings_.add(LayoutDefect::Kind::RowsOverlap,
                          QStringLiteral("%1 reaches %2 into the row above")
                              .arg(done.where(), mm(above_.bottom - done.markTop)));
        previous_ = done;
    }

    // The last symbol of a row has light space up to the page's right edge.
    void endRow() {
        if (previous_ && previous_->hasBars())
            checkRightZone(*previous_, page_.width());
        previous_.reset();
    }

    void checkRightZone(const LabelMarks& symbol, double nextMarkLeft) {
        const double after = nextMarkLeft - symbol.barRight;
        if (after < rightZone_ - 1e-6)
            findings_.add(LayoutDefect::Kind::RightQuietZone,
                          QStringLiteral("%1 has %2 of light space after its bars; %3 needs %4")
                              .arg(symbol.where(), mm(after), zoneText_, mm(rightZone_)));
    }

    // A label's bars, quiet zones and text must stay on the label they are printed for. The offsets move the
    // marks to where the printer puts them, so the sheet's labels move with them.
    void checkLabel(const LabelMarks& l) {
        const QRectF cell = labelRect(*labelSheet_, l.row, l.column).translated(offset_);
        if (cell.isNull()) {
            findings_.add(LayoutDefect::Kind::OutsideLabel,
                          QStringLiteral("%1 has no label under it: the %2 sheet has %3 columns and %4 rows")
                              .arg(l.where(), labelSheet_->name)
                              .arg(labelSheet_->columns)
                              .arg(labelSheet_->rows));
            return;
        }
        // Sides not judged for a part stand at the far opposite infinity.
        struct Part {
            const char* what;
            double left, right, top, bottom;
        };
        const double inf = std::numeric_limits<double>::infinity();
        std::vector<Part> parts;
        if (l.hasBars()) {
            parts.push_back({"bars reach", l.barLeft, l.barRight, inf, -inf});
            parts.push_back({"quiet zone before the bars reaches", l.barLeft - leftZone_, -inf, inf, -inf});
            parts.push_back({"quiet zone after the bars reaches", inf, l.barRight + rightZone_, inf, -inf});
        }
        parts.push_back({"text reaches", l.markLeft, l.markRight, l.markTop, l.markBottom});
        for (const Part& p : parts) {
            const double over[] = {cell.left() - p.left, p.right - cell.right(), cell.top() - p.top,
                                   p.bottom - cell.bottom()};
            const char* edges[] = {"left", "right", "top", "bottom"};
            for (int k = 0; k < 4; ++k)
                if (over[k] > 1e-4) {
                    findings_.add(LayoutDefect::Kind::OutsideLabel,
                                  QStringLiteral("%1 leaves its label: its %2 %3 past the label's %4 edge")
                                      .arg(l.where(), QString::fromLatin1(p.what), mm(over[k]),
                                           QString::fromLatin1(edges[k])));
                    return;
                }
        }
    }

    void checkPage(const LabelMarks& l) {
        checkPrintable(l);
        const double over =
            std::max({-l.markLeft, l.markRight - page_.width(), -l.markTop, l.markBottom - page_.height()});
        if (over <= 1e-6)
            return;
        const char* edge = over == -l.markLeft                   ? "left"
                           : over == l.markRight - page_.width() ? "right"
                           : over == -l.markTop                  ? "top"
                                                                 : "bottom";
        findings_.add(LayoutDefect::Kind::PastPageEdge,
                      QStringLiteral("%1 runs %2 past the %3 edge of the %4 x %5 mm page")
                          .arg(l.where(), mm(over), QString::fromLatin1(edge))
                          .arg(page_.width())
                          .arg(page_.height()));
    }

    // Marks on the paper that the printer cannot reach: its printable area cuts them.
    void checkPrintable(const LabelMarks& l) {
        if (!printable_.valid)
            return;
        const Extent& a = printable_;
        const double over = std::max(
            {a.left - l.markLeft, l.markRight - a.right, a.top - l.markTop, l.markBottom - a.bottom});
        if (over <= 1e-6)
            return;
        const char* edge = over == a.left - l.markLeft     ? "left"
                           : over == l.markRight - a.right ? "right"
                           : over == a.top - l.markTop     ? "top"
                                                           : "bottom";
        if (cutLabels_.size() < kCutLabelsNamed + 1)
            cutLabels_.push_back(l.number);
        findings_.add(LayoutDefect::Kind::PastPrintable,
                      QStringLiteral("%1 is cut %2 by the %3 edge of the printer's printable area "
                                     "(%4 to %5 mm across, %6 to %7 mm down)")
                          .arg(l.where(), mm(over), QString::fromLatin1(edge))
                          .arg(a.left, 0, 'f', 2)
                          .arg(a.right, 0, 'f', 2)
                          .arg(a.top, 0, 'f', 2)
                          .arg(a.bottom, 0, 'f', 2));
    }

    QSizeF page_;
    double leftZone_, rightZone_;
    QString zoneText_;
    Findings& findings_;
    Printer* drawOn_;
    std::optional<LabelSheet> labelSheet_;
    QPointF offset_;
    PageSurface* text_;                      // the front end whose text extents count
    ModuleSurface* modules_;                 // the real surface, when it takes whole module strings
    std::unique_ptr<PageSurface> measuring_; // when the job draws on no front end
    float currentX_ = 0, currentY_ = 0;
    bool drawn_ = false, pendingPages_ = false;
    int64_t sheet_ = 1;
    LabelMarks label_;
    std::optional<LabelMarks> previous_;
    struct Extent {
        bool valid = false;
        int64_t sheet = 0;
        double left = 0, top = 0, right = 0, bottom = 0;
    };
    Extent row_, above_;
    Extent printable_; // valid when a printer queue's area is known
    std::vector<int64_t> cutLabels_;
};

} // namespace

class LayoutInspection::Impl {
public:
    Impl(const BatchPlan& plan, QSizeF pageMm, Printer* drawOn, bool planFindings = true)
        : plan_(plan), pageMm_(pageMm),
          inspector_(pageMm, quietZone(plan, true), quietZone(plan, false), zoneText(plan), findings_, drawOn,
                     plan.sheet, QPointF(plan.job.offsetXMm, plan.job.offsetYMm)) {
        if (planFindings)
            findPlanDefects();
    }

    // A part of `whole`'s pages from `firstPage` on.
    Impl(const Impl& whole, Printer* drawOn, int64_t firstPage)
        : Impl(whole.plan_, whole.pageMm_, drawOn, false) {
        inspector_.continueFrom(whole.inspector_, firstPage);
    }

    void merge(Impl& part) {
        part.finishJob();
        findings_.merge(part.findings_);
        inspector_.addCutLabels(part.inspector_.cutLabels());
    }

    void findPlanDefects() {
        const BatchPlan& plan = plan_;
        const QSizeF pageMm = pageMm_;
        const float w = float(plan.moduleWidthMm());
        const double snapDpi = plan.job.bars.snapDpi;
        const QString snapped = snapDpi > 0 ? QStringLiteral(" (%1 snapped to %2 at %3 dpi)")
                                                  .arg(mm(plan.nominalModuleWidthMm()),
                                                       dots(moduleDots(plan.nominalModuleWidthMm(), snapDpi)))
                                                  .arg(snapDpi)
                                            : QString();
        // Compared as 32-bit floats, the settings' own type: a width set to the limit is the float nearest it
        // (0.19 is held as 0.189999998) and passes.
        const SymbologyFacts& facts = plan.symbology->facts();
        const QString width = QString::fromLatin1(Module1::formatFloat(w));
        const QString lowest = QString::fromLatin1(Module1::formatFloat(facts.minModuleMm));
        if (facts.maxModuleMm == 0 && w < facts.minModuleMm)
            findings_.add(LayoutDefect::Kind::ModuleWidth,
                          QStringLiteral("module width %1 mm%2 is below %3's %4 mm")
                              .arg(width, snapped, facts.name, lowest));
        else if (facts.maxModuleMm > 0 && (w < facts.minModuleMm || w > facts.maxModuleMm))
            findings_.add(LayoutDefect::Kind::ModuleWidth,
                          QStringLiteral("module width %1 mm%2 is outside %3's %4 to %5 mm")
                              .arg(width, snapped, facts.name, lowest,
                                   QString::fromLatin1(Module1::formatFloat(facts.maxModuleMm))));
        if (plan.sheet)
            if (const auto why = sheetPaperMismatch(*plan.sheet, pageMm))
                findings_.add(LayoutDefect::Kind::WrongPaper, *why);
        // Labels placed by cell are judged line by line: each symbol has its own length.
        if (plan.sheet && !plan.job.cellOrigin)
            if (const auto why = symbolFitProblem(*plan.sheet, plan.symbol))
                findings_.add(LayoutDefect::Kind::SymbolTooLarge,
                              QStringLiteral("on the %1 sheet's %2 x %3 mm labels %4")
                                  .arg(plan.sheet->name)
                                  .arg(plan.sheet->labelWidthMm)
                                  .arg(plan.sheet->labelHeightMm)
                                  .arg(*why));
        if (const double dpi = plan.printerDpi; dpi > 0) {
            const double inDots = plan.moduleWidthMm() / dotMm(dpi);
            // A printer fills whole dots: a module between two counts prints its bars one dot apart in width.
            if (std::fabs(inDots - std::round(inDots)) > 1e-3) {
                const int below = std::max(1, int(std::floor(inDots)));
                const int above = std::max(below + 1, int(std::ceil(inDots)));
                findings_.add(
                    LayoutDefect::Kind::DotGrid,
                    QStringLiteral("module %1 is %2 dots at %3 dpi, so bars print unevenly: %4 (%5) "
                                   "or %6 (%7) fit the printer's dots. The printer fills whole dots, so bars "
                                   "vary by a dot from one to the next and labels may scan as another "
                                   "number: --snap-dpi %3 makes the module %8 (%9)")
                        .arg(mm(plan.moduleWidthMm()))
                        .arg(inDots, 0, 'f', 2)
                        .arg(dpi)
                        .arg(mm(below * dotMm(dpi)), dots(below), mm(above * dotMm(dpi)), dots(above))
                        .arg(mm(snappedModuleWidthMm(plan.moduleWidthMm(), dpi)),
                             dots(moduleDots(plan.moduleWidthMm(), dpi))));
            }
            // Only a guess without snapping: on the dot grid a reduction is whole dots, what a calibration
            // measured for this printer (two for a printer that spreads ink by two dots), so it is kept.
            const double reduction = plan.job.bars.reductionMm;
            if (reduction > dotMm(dpi) + 1e-9 && plan.job.bars.snapDpi <= 0)
                findings_.add(LayoutDefect::Kind::ReductionPastDot,
                              QStringLiteral("bar width reduction %1 is more than one dot at %2 dpi (%3): a "
                                             "printer widens a bar by less than a dot, so its bars print too "
                                             "thin")
                                  .arg(mm(reduction))
                                  .arg(dpi)
                                  .arg(mm(dotMm(dpi))));
        }
    }

    JobOptions hooked(JobOptions job) {
        job.onNotes = [this, inner = std::move(job.onNotes)](const std::vector<LineNote>& notes) {
            if (inner)
                inner(notes);
            for (const LineNote& note : notes) {
                if (note.sound)
                    continue;
                if (!note.warning) {
                    // labelsheet's reading tells a line that held a code from a blank one; the window
                    // programs skip lines silently, as they always have.
                    if (!note.blank && plan_.reading)
                        findings_.add(
                            LayoutDefect::Kind::SkippedLine,
                            QStringLiteral("line %1 is skipped: %2").arg(note.lineNumber).arg(note.message));
                    continue;
                }
                findings_.add(LayoutDefect::Kind::TextWarning,
                              QStringLiteral("line %1: %2").arg(note.lineNumber).arg(note.message));
            }
        };
        job.onLabel = [this, inner = std::move(job.onLabel)](int64_t labelNumber, const LabelGrid& grid) {
            if (inner)
                inner(labelNumber, grid);
            inspector_.beginLabel(labelNumber, grid);
        };
        return job;
    }

    Printer& surface() { return inspector_; }
    void setPrintable(double left, double top, double right, double bottom) {
        inspector_.setPrintable(left, top, right, bottom);
    }
    void setSheetOffset(QPointF offsetMm) { inspector_.setSheetOffset(offsetMm); }

    void finishJob() {
        if (!finished_) {
            inspector_.finish();
            finished_ = true;
        }
    }

    std::vector<LayoutDefect> defects() {
        finishJob();
        std::vector<LayoutDefect> found = findings_.list();
        // The printable area cuts whole rows or columns: every label is named, so the user sees which.
        const std::vector<int64_t>& cut = inspector_.cutLabels();
        for (LayoutDefect& d : found)
            if (d.kind == LayoutDefect::Kind::PastPrintable && !cut.empty()) {
                QStringList numbers;
                for (size_t k = 0; k < std::min(cut.size(), SheetInspector::kCutLabelsNamed); ++k)
                    numbers << QString::number(cut[k]);
                d.labels = numbers.join(QStringLiteral(", ")) +
                           (d.count > int64_t(numbers.size()) ? QStringLiteral(", ...") : QString());
                if (cut.size() > 1)
                    d.message += QStringLiteral("; labels cut: %1").arg(d.labels);
            }
        return found;
    }

private:
    static double quietZone(const BatchPlan& plan, bool left) {
        const SymbologyFacts& facts = plan.symbology->facts();
        return (left ? facts.quietLeftModules : facts.quietRightModules) * plan.moduleWidthMm();
    }
    static QString zoneText(const BatchPlan& plan) {
        const SymbologyFacts& facts = plan.symbology->facts();
        if (facts.quietLeftModules == facts.quietRightModules)
            return QStringLiteral("%1 (%2 modules)").arg(facts.name).arg(facts.quietLeftModules);
        return QStringLiteral("%1 (%2 modules left, %3 right)")
            .arg(facts.name)
            .arg(facts.quietLeftModules)
            .arg(facts.quietRightModules);
    }

    const BatchPlan& plan_;
    QSizeF pageMm_;
    Findings findings_;
    SheetInspector inspector_;
    bool finished_ = false;
};

LayoutInspection::LayoutInspection(const BatchPlan& plan, QSizeF pageMm, Printer* drawOn)
    : impl_(std::make_unique<Impl>(plan, pageMm, drawOn)) {}

LayoutInspection::LayoutInspection(PartTag, const LayoutInspection& whole, Printer* drawOn, int64_t firstPage)
    : impl_(std::make_unique<Impl>(*whole.impl_, drawOn, firstPage)) {}

LayoutInspection::~LayoutInspection() = default;

std::unique_ptr<LayoutInspection> LayoutInspection::part(Printer* drawOn, int64_t firstPage) const {
    return std::unique_ptr<LayoutInspection>(new LayoutInspection(PartTag{}, *this, drawOn, firstPage));
}

void LayoutInspection::merge(LayoutInspection& part) {
    impl_->merge(*part.impl_);
}

Printer& LayoutInspection::surface() {
    return impl_->surface();
}

JobOptions LayoutInspection::hooked(JobOptions job) {
    return impl_->hooked(std::move(job));
}

void LayoutInspection::setSheetOffset(double xMm, double yMm) {
    impl_->setSheetOffset(QPointF(xMm, yMm));
}

void LayoutInspection::setPrintableArea(double left, double top, double right, double bottom) {
    impl_->setPrintable(left, top, right, bottom);
}

std::vector<LayoutDefect> LayoutInspection::defects() {
    return impl_->defects();
}

std::vector<LayoutDefect> checkLayout(const BatchPlan& plan, QSizeF pageMm, LineSource& lines) {
    LayoutInspection inspection(plan, pageMm);
    LabelState state;
    RunLabelJob(lines, *plan.symbology, plan.renderer, plan.settings, state, inspection.surface(),
                inspection.hooked(plan.job));
    return inspection.defects();
}

std::optional<QString> sheetWarning(const LayoutDefect& d) {
    const bool one = d.count == 1;
    QString what;
    switch (d.kind) {
    case LayoutDefect::Kind::ModuleWidth:
    case LayoutDefect::Kind::DotGrid:
    case LayoutDefect::Kind::ReductionPastDot:
    case LayoutDefect::Kind::SymbolTooLarge:
    case LayoutDefect::Kind::WrongPaper:
        return d.message;
    case LayoutDefect::Kind::LeftQuietZone:
        what = one ? QStringLiteral("lacks its quiet zone before the bars")
                   : QStringLiteral("lack their quiet zone before the bars");
        break;
    case LayoutDefect::Kind::RightQuietZone:
        what = one ? QStringLiteral("lacks its quiet zone after the bars")
                   : QStringLiteral("lack their quiet zone after the bars");
        break;
    case LayoutDefect::Kind::PastPageEdge:
        what = one ? QStringLiteral("runs past the page edge") : QStringLiteral("run past the page edge");
        break;
    case LayoutDefect::Kind::PastPrintable:
        what = one ? QStringLiteral("is cut by the printer's printable area")
                   : QStringLiteral("are cut by the printer's printable area");
        break;
    case LayoutDefect::Kind::RowsOverlap:
        what = one ? QStringLiteral("overlaps the row above") : QStringLiteral("overlap the row above");
        break;
    case LayoutDefect::Kind::LabelsOverlap:
        what = one ? QStringLiteral("overlaps its neighbour on the left")
                   : QStringLiteral("overlap their neighbour on the left");
        break;
    case LayoutDefect::Kind::OutsideLabel:
        what = one ? QStringLiteral("leaves its label on the sheet")
                   : QStringLiteral("leave their labels on the sheet");
        break;
    case LayoutDefect::Kind::TextWarning:
    case LayoutDefect::Kind::SkippedLine:
        return std::nullopt;
    }
    return QStringLiteral("%1 %2 %3%4 (--check names the first)")
        .arg(d.count)
        .arg(one ? QStringLiteral("label") : QStringLiteral("labels"), what,
             d.labels.isEmpty() ? QString() : QStringLiteral(": %1").arg(d.labels));
}
