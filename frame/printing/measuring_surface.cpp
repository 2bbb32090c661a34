// A front end that draws nowhere: what every output would lay out, for inspecting a sheet without printing.
#include "frame/printing/measuring_surface.h"

namespace {

class MeasuringBackEnd final : public SurfaceBackEnd {
public:
    MeasuringBackEnd(float widthMm, float heightMm) {
        geometry_.widthMm = widthMm;
        geometry_.heightMm = heightMm;
        geometry_.unitsPerMm = kDpi / 25.4;
    }
    PageGeometry begin() override { return geometry_; }
    int layoutDpi() const override { return kDpi; }
    bool addFace(int, const QRawFont& raw, const QString&) override { return raw.isValid(); }
    float useGlyph(int, uint16_t, QStringView) override { return 0; }
    QString faceRefused(const QString& family, bool) const override {
        return QStringLiteral("cannot lay out text in %1: no font found for it").arg(family);
    }
    void page(std::unique_ptr<DisplayList>) override {}
    void finish() override {}
    void discard() override {}

private:
    static constexpr int kDpi = 5080; // labelsheet's PDF's
    PageGeometry geometry_;
};

} // namespace

std::unique_ptr<PageSurface> measuringSurface(float widthMm, float heightMm) {
    return std::make_unique<PageSurface>(std::make_unique<MeasuringBackEnd>(widthMm, heightMm));
}
