// A symbol's box measured from what its composition draws, and the settings grid that centres it on a sheet.
#include "apps/labelsheet/sheet_fit.h"

#include "frame/settings.h"

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <algorithm>
#include <limits>

namespace {

constexpr double kPointMm = 25.4 / 72;

// Keeps the extent of the bars and of all marks, texts measured at 72 dpi as the layout inspection does.
class ExtentSurface final : public Printer {
public:
    ExtentSurface() {
        device_.setDotsPerMeterX(qRound(72 / 0.0254));
        device_.setDotsPerMeterY(qRound(72 / 0.0254));
    }
    void setScaleMode(int16_t) override {}
    void Line(float x1, float y1, float x2, float y2, int32_t colour) override {
        x_ = x2;
        y_ = y2;
        if (colour == kWhite)
            return;
        const QRectF r = QRectF(QPointF(x1, y1), QPointF(x2, y2)).normalized();
        bars_ = bars_.isNull() ? r : bars_.united(r);
        marks_ = marks_.isNull() ? r : marks_.united(r);
    }
    float CurrentX() const override { return x_; }
    float CurrentY() const override { return y_; }
    void setCurrentX(float x) override { x_ = x; }
    void setCurrentY(float y) override { y_ = y; }
    void setFontName(const QString& name) override { font_.setFamily(name); }
    void setFontSize(float points) override {
        font_.setPointSizeF(points > 0 && points <= 1638 ? points : 10);
    }
    void Print(const QString& text) override {
        const QFontMetricsF metrics(font_, &device_);
        const QRectF r(x_, y_, metrics.horizontalAdvance(text) * kPointMm, metrics.height() * kPointMm);
        marks_ = marks_.isNull() ? r : marks_.united(r);
        y_ += float(r.height());
    }
    void NewPage() override {}

    QRectF bars() const { return bars_; }
    QRectF marks() const { return marks_; }

private:
    QImage device_{1, 1, QImage::Format_Mono};
    QFont font_;
    QRectF bars_, marks_;
    float x_ = 0, y_ = 0;
};

} // namespace

SymbolBox measureSymbolBox(const BatchPlan& plan) {
    const bool code39 = plan.kind == SymbologyKind::Code39;
    ExtentSurface surface;
    LabelState state;
    LabelContext ctx{surface, state, plan.settings, plan.renderer, plan.job.bars};
    plan.symbology->composeLabel(code39 ? QString(14, u'0') : QString(13, u'0'), ctx);

    SymbolBox box;
    box.moduleMm = plan.moduleWidthMm();
    box.advanceMm = state.CursorX;
    box.barsLeftMm = surface.bars().left();
    box.barsRightMm = surface.bars().right();
    // ISO/IEC 16388: 10 X on both sides. ISO/IEC 15420: 11 X left, 7 X right.
    box.quietLeftMm = (code39 ? 10 : 11) * box.moduleMm;
    box.quietRightMm = (code39 ? 10 : 7) * box.moduleMm;
    box.marksMm = surface.marks();
    return box;
}

QByteArray settingsForWindows(const BatchPlan& plan) {
    Module1::SettingsRecord record = plan.settings;
    // The window programs read a relative path from the folder they start in: an absolute one always holds.
    if (!record.DataFile.isEmpty())
        record.DataFile = QDir::toNativeSeparators(QFileInfo(record.DataFile).absoluteFilePath());
    return Module1::formatSettingsLine(record, plan.kind == SymbologyKind::Code39);
}
