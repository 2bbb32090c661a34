// labelsheet --check: what would make a sheet fail at a scanner or on paper, found without printing.
#include "apps/labelsheet/layout_check.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <algorithm>
#include <array>
#include <limits>
#include <map>

namespace {

constexpr double kPointMm = 25.4 / 72;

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
    std::vector<LayoutDefect> list() const {
        std::vector<LayoutDefect> defects;
        for (size_t k = 0; k < found_.size(); ++k)
            if (found_[k].count)
                defects.push_back({LayoutDefect::Kind(k), found_[k].count, found_[k].message});
        return defects;
    }

private:
    struct Slot {
        int64_t count = 0;
        QString message;
    };
    std::array<Slot, 7> found_;
};

QString mm(double v) {
    return QString::number(v, 'f', 3) + QStringLiteral(" mm");
}

// A surface that keeps only the extent of each label's marks and judges them row by row as the job goes,
// so memory stays flat however long the data is.
class SheetInspector final : public Printer {
public:
    SheetInspector(QSizeF pageMm, double leftZoneMm, double rightZoneMm, QString zoneText, Findings& findings)
        : page_(pageMm), leftZone_(leftZoneMm), rightZone_(rightZoneMm), zoneText_(std::move(zoneText)),
          findings_(findings) {
        metricsDevice_.setDotsPerMeterX(qRound(72 / 0.0254));
        metricsDevice_.setDotsPerMeterY(qRound(72 / 0.0254));
    }

    void setScaleMode(int16_t) override {}
    void Line(float x1, float y1, float x2, float y2, int32_t colour) override {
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
    float CurrentX() const override { return currentX_; }
    float CurrentY() const override { return currentY_; }
    void setCurrentX(float x) override { currentX_ = x; }
    void setCurrentY(float y) override { currentY_ = y; }
    void setFontName(const QString& name) override { fontName_ = name; }
    void setFontSize(float points) override { fontSize_ = points; }
    void Print(const QString& text) override {
        drawn_ = true;
        QFont font(fontName_);
        font.setPointSizeF(fontSize_ > 0 ? fontSize_ : 10);
        const QFontMetricsF metrics(font, &metricsDevice_);
        const double w = metrics.horizontalAdvance(text) * kPointMm, h = metrics.height() * kPointMm;
        mark(currentX_, currentY_, currentX_ + w, currentY_ + h);
        currentY_ += float(h);
    }
    void NewPage() override {
        if (drawn_)
            pendingPages_ = true;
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
        const bool sameRow = previous_ && previous_->sheet == done.sheet && previous_->row == done.row;
        if (!sameRow)
            endRow();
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

    void checkPage(const LabelMarks& l) {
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

    QSizeF page_;
    double leftZone_, rightZone_;
    QString zoneText_;
    Findings& findings_;
    QImage metricsDevice_{1, 1, QImage::Format_Mono};
    float currentX_ = 0, currentY_ = 0, fontSize_ = 0;
    QString fontName_;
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
};

} // namespace

std::vector<LayoutDefect> checkLayout(const BatchPlan& plan, QSizeF pageMm, LineSource& lines) {
    Findings findings;
    const double w = plan.moduleWidthMm();
    const bool code39 = plan.kind == SymbologyKind::Code39;
    // ISO/IEC 15420: X from 0.264 mm (magnification 0.8) to 0.66 mm (2.0); quiet zones 11 X left, 7 X right.
    // ISO/IEC 16388: X of at least 0.19 mm for general use; quiet zones of 10 X on both sides.
    if (code39 ? w < 0.19 : (w < 0.264 || w > 0.66))
        findings.add(
            LayoutDefect::Kind::ModuleWidth,
            code39 ? QStringLiteral("module width %1 is below Code 39's 0.190 mm").arg(mm(w))
                   : QStringLiteral("module width %1 is outside GTIN-13's 0.264 to 0.660 mm").arg(mm(w)));
    const double left = (code39 ? 10 : 11) * w, right = (code39 ? 10 : 7) * w;
    SheetInspector inspector(pageMm, left, right,
                             code39 ? QStringLiteral("Code 39 (10 modules)")
                                    : QStringLiteral("GTIN-13 (11 modules left, 7 right)"),
                             findings);

    JobOptions job = plan.job;
    job.onLine = [&](int64_t lineNumber, const QString& line, const std::optional<QString>& text) {
        if (!text)
            return;
        for (const LineNote& note : notesForLine(plan.kind, lineNumber, line, text))
            findings.add(code39 ? LayoutDefect::Kind::UnencodableChars : LayoutDefect::Kind::WrongCheckDigit,
                         QStringLiteral("line %1: %2").arg(lineNumber).arg(note.message));
    };
    job.onLabel = [&](int64_t labelNumber, const LabelGrid& grid) {
        inspector.beginLabel(labelNumber, grid);
    };
    LabelState state;
    RunLabelJob(lines, *plan.symbology, plan.renderer, plan.settings, state, inspector, job);
    inspector.finish();
    return findings.list();
}
