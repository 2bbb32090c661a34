// Pages of one surface's document composed batch by batch by front ends of their own, handed over in page
// order.
#include "frame/printing/page_batches.h"

#include <functional>
#include <map>
#include <tuple>

namespace {

// What a front end composing ahead met that the document did not know: it stops, and its batch is composed
// again at its turn.
struct NeedsDirect {};

struct ShapeKey {
    uint64_t bits;
    int count;
    double widthMm, trimLeftMm, trimRightMm;
    int32_t heightUnits;
    bool operator<(const ShapeKey& o) const {
        return std::tie(bits, count, widthMm, trimLeftMm, trimRightMm, heightUnits) <
               std::tie(o.bits, o.count, o.widthMm, o.trimLeftMm, o.trimRightMm, o.heightUnits);
    }
};

ShapeKey shapeKey(const BarPattern& p, int32_t heightUnits) {
    return {p.bits, p.count, p.widthMm, p.trimLeftMm, p.trimRightMm, heightUnits};
}

} // namespace

// Everything the document's back end has answered: each answer stays the same once given, except what a
// glyph stands for, which a shaped text may still teach (counted in `shapings`).
struct PageBatches::Known {
    bool begun = false;
    PageGeometry geometry;
    int layoutDpi = 0;
    bool barShapes = false;
    std::vector<QString> faceKeys;
    std::vector<bool> faceAccepted;
    struct Glyph {
        float advance = 0;
        bool hasText = false;
    };
    std::map<std::pair<int, uint16_t>, Glyph> glyphs;
    std::map<ShapeKey, int32_t> shapes;
    std::map<int32_t, int32_t> spaces;
    int64_t shapings = 0;
    bool grew = false; // since it was last published
};

// The back end of a batch's front end: its pages wait here. Direct, it asks the document's back end and
// keeps the answers; else it answers from what was published, and stops at anything else.
class BatchBackEnd final : public SurfaceBackEnd {
public:
    BatchBackEnd(SurfaceBackEnd& document, PageBatches::Known* master,
                 std::shared_ptr<const PageBatches::Known> known)
        : document_(document), master_(master), known_(std::move(known)) {}

    PageGeometry begin() override {
        if (master_) {
            if (!master_->begun) {
                beginDocument_();
                master_->begun = true;
                master_->layoutDpi = document_.layoutDpi();
                master_->barShapes = document_.drawsBarShapes();
                master_->grew = true;
            }
            return master_->geometry;
        }
        if (!known_->begun)
            stop();
        return known_->geometry;
    }
    int layoutDpi() const override { return master_ ? master_->layoutDpi : known_->layoutDpi; }
    bool addFace(int face, const QRawFont& raw, const QString& probe) override {
        // The front end knows the document's faces: one it asks for is new.
        if (!master_)
            stop();
        const bool accepted = document_.addFace(face, raw, probe);
        master_->faceKeys.push_back(documentFaceKey(raw));
        master_->faceAccepted.push_back(accepted);
        master_->grew = true;
        return accepted;
    }
    float useGlyph(int face, uint16_t glyph, QStringView text) override {
        if (!master_) {
            const auto found = known_->glyphs.find({face, glyph});
            if (found == known_->glyphs.end())
                stop();
            return found->second.advance;
        }
        const float advance = document_.useGlyph(face, glyph, text);
        if (master_->glyphs.emplace(std::pair(face, glyph), PageBatches::Known::Glyph{advance, false}).second)
            master_->grew = true;
        return advance;
    }
    void shapedFrom(int face, const QString& text) override {
        if (!master_)
            stop();
        document_.shapedFrom(face, text);
        ++master_->shapings;
        master_->grew = true;
    }
    bool glyphHasText(int face, uint16_t glyph) const override {
        if (master_)
            return document_.glyphHasText(face, glyph);
        const auto found = known_->glyphs.find({face, glyph});
        if (found == known_->glyphs.end())
            stop();
        return found->second.hasText;
    }
    QString faceRefused(const QString& family, bool found) const override {
        return document_.faceRefused(family, found);
    }
    bool drawsBarShapes() const override { return master_ ? master_->barShapes : known_->barShapes; }
    int32_t barShape(const BarPattern& pattern, int32_t heightUnits) override {
        const ShapeKey key = shapeKey(pattern, heightUnits);
        if (!master_) {
            const auto found = known_->shapes.find(key);
            if (found == known_->shapes.end())
                stop();
            return found->second;
        }
        // The document's front end asks once for each string and height: so do all batches together.
        if (const auto found = master_->shapes.find(key); found != master_->shapes.end())
            return found->second;
        const int32_t shape = document_.barShape(pattern, heightUnits);
        master_->shapes.emplace(key, shape);
        master_->grew = true;
        return shape;
    }
    int32_t barSpace(int32_t units) override {
        if (!master_) {
            const auto found = known_->spaces.find(units);
            if (found == known_->spaces.end())
                stop();
            return found->second;
        }
        if (const auto found = master_->spaces.find(units); found != master_->spaces.end())
            return found->second;
        const int32_t space = document_.barSpace(units);
        master_->spaces.emplace(units, space);
        master_->grew = true;
        return space;
    }
    void page(std::unique_ptr<DisplayList> page) override { pages.push_back(std::move(page)); }
    void finish() override {}
    void discard() override { pages.clear(); }

    [[noreturn]] void stop() const {
        stopped = true;
        throw NeedsDirect{};
    }

    std::vector<std::unique_ptr<DisplayList>> pages;
    std::function<void()> beginDocument_;
    mutable bool stopped = false;
    bool direct() const { return master_ != nullptr; }
    int64_t shapings() const { return known_ ? known_->shapings : 0; }

private:
    SurfaceBackEnd& document_;
    PageBatches::Known* master_;
    std::shared_ptr<const PageBatches::Known> known_;
};

BatchFrontEnd::BatchFrontEnd(std::unique_ptr<BatchBackEnd> backEnd, int firstPage,
                             std::vector<QString> faceKeys, std::vector<bool> faceAccepted)
    : PageSurface(std::move(backEnd)) {
    continueDocument(firstPage, std::move(faceKeys), std::move(faceAccepted));
}

BatchFrontEnd::~BatchFrontEnd() = default;

PageBatches::PageBatches(PageSurface& document)
    : document_(document), master_(std::make_unique<Known>()), published_(std::make_shared<Known>()) {
    document_.composedElsewhere_ = true;
}

PageBatches::~PageBatches() = default;

std::unique_ptr<BatchFrontEnd> PageBatches::frontEnd(int firstPage, bool direct) {
    std::shared_ptr<const Known> known;
    if (!direct) {
        const std::lock_guard lock(mutex_);
        known = published_;
    }
    const Known& faces = direct ? *master_ : *known;
    auto backEnd =
        std::make_unique<BatchBackEnd>(*document_.backEnd_, direct ? master_.get() : nullptr, known);
    BatchBackEnd* raw = backEnd.get();
    if (direct)
        raw->beginDocument_ = [this] {
            document_.beginDrawing();
            master_->geometry = document_.geometry_;
        };
    std::unique_ptr<BatchFrontEnd> frontEnd(
        new BatchFrontEnd(std::move(backEnd), firstPage, faces.faceKeys, faces.faceAccepted));
    frontEnd->backEnd_ = raw;
    return frontEnd;
}

bool PageBatches::warm() const {
    return master_->begun;
}

PageBatches::Composed PageBatches::take(std::unique_ptr<BatchFrontEnd> frontEnd) {
    BatchBackEnd& b = *frontEnd->backEnd_;
    Composed composed{std::move(b.pages), b.direct(), b.stopped, b.shapings()};
    b.pages.clear();
    frontEnd.reset();
    return composed;
}

bool PageBatches::mustRecompose(const Composed& composed) const {
    return !composed.direct && (composed.stopped || composed.shapings != master_->shapings);
}

void PageBatches::handOver(Composed& composed) {
    if (!composed.pages.empty()) {
        // A batch composed ahead draws only on a document begun already.
        document_.beginDrawing();
        for (std::unique_ptr<DisplayList>& page : composed.pages)
            document_.backEnd_->page(std::move(page));
        // The document's count: the pages it holds.
        handedOver_ += int(composed.pages.size());
        document_.pages_ = handedOver_;
        composed.pages.clear();
    }
    if (master_->grew)
        publish();
}

void PageBatches::publish() {
    auto known = std::make_shared<Known>(*master_);
    // What each glyph stands for, as the document has it now.
    for (auto& [key, glyph] : known->glyphs)
        glyph.hasText = document_.backEnd_->glyphHasText(key.first, key.second);
    master_->grew = false;
    known->grew = false;
    const std::lock_guard lock(mutex_);
    published_ = std::move(known);
}
