// A symbol's box measured from what its composition draws, and the window programs' settings line for a grid.
#include "frame/sheets/sheet_fit.h"

#include "frame/printing/measuring_surface.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Keeps the extent of the bars, and of all marks with the texts' ink as the front end lays them out, the
// same figures the layout inspection judges.
class ExtentSurface final : public Printer {
public:
    ExtentSurface() : text_(measuringSurface(1000, 1000)) {}
    void setScaleMode(int16_t mode) override { text_->setScaleMode(mode); }
    void Line(float x1, float y1, float x2, float y2, int32_t colour) override {
        x_ = x2;
        y_ = y2;
        if (colour == kWhite)
            return;
        add(bars_, QRectF(QPointF(x1, y1), QPointF(x2, y2)).normalized());
        add(marks_, QRectF(QPointF(x1, y1), QPointF(x2, y2)).normalized());
    }
    float CurrentX() const override { return x_; }
    float CurrentY() const override { return y_; }
    void setCurrentX(float x) override { x_ = x; }
    void setCurrentY(float y) override { y_ = y; }
    void setFontName(const QString& name) override { text_->setFontName(name); }
    void setFontSize(float points) override { text_->setFontSize(points); }
    void Print(const QString& text) override {
        text_->setCurrentX(x_);
        text_->setCurrentY(y_);
        text_->Print(text);
        if (const std::optional<RectMm> ink = text_->lastTextInkMm()) {
            add(marks_, QRectF(QPointF(ink->x1, ink->y1), QPointF(ink->x2, ink->y2)));
            y_ = float(ink->y2);
        }
    }
    void NewPage() override {}

    QRectF bars() const { return bars_; }
    QRectF marks() const { return marks_; }

private:
    static void add(QRectF& extent, const QRectF& r) { extent = extent.isNull() ? r : extent.united(r); }
    std::unique_ptr<PageSurface> text_;
    QRectF bars_, marks_;
    float x_ = 0, y_ = 0;
};

} // namespace

SymbolBox measureSymbolBox(const std::function<double(Printer&)>& compose, QuietZone zone) {
    ExtentSurface surface;
    const double advance = compose(surface);

    SymbolBox box;
    box.moduleMm = zone.moduleMm;
    box.advanceMm = advance;
    box.barsLeftMm = surface.bars().left();
    box.barsRightMm = surface.bars().right();
    box.quietLeftMm = zone.leftModules * zone.moduleMm;
    box.quietRightMm = zone.rightModules * zone.moduleMm;
    box.marksMm = surface.marks();
    return box;
}

QByteArray settingsForWindows(Module1::SettingsRecord record, bool hasLineThickness) {
    // The window programs read a relative path from the folder they start in: an absolute one always holds.
    if (!record.DataFile.isEmpty())
        record.DataFile = QDir::toNativeSeparators(QFileInfo(record.DataFile).absoluteFilePath());
    return Module1::formatSettingsLine(record, hasLineThickness);
}
