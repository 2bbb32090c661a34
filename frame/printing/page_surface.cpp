// The one drawing front end: the cursor, fonts, pages and document state, box merging and text shaping of
// every output, filling one display list a page that a back end replays.
#include "frame/printing/page_surface.h"

#include "frame/core/control_character.h"
#include "frame/core/errors.h"
#include "frame/printing/text_reach.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPaintDevice>
#include <QTextLayout>
#include <algorithm>
#include <limits>
#include <map>
#include <mutex>

namespace {

// Font metrics and layout at the layout's resolution, whatever device the page goes to.
class ResolutionDevice final : public QPaintDevice {
public:
    explicit ResolutionDevice(int dpi) : dpi_(dpi) {}
    QPaintEngine* paintEngine() const override { return nullptr; }

protected:
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return dpi_;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(QPaintDevice::devicePixelRatioFScale());
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return INT_MAX;
        default:
            return 1000;
        }
    }

private:
    int dpi_;
};

// One device per resolution, kept for the run: fonts made on one refer to it. Front ends on several threads
// share them (a device only answers its metrics).
ResolutionDevice& resolutionDevice(int dpi) {
    thread_local int lastDpi = 0;
    thread_local ResolutionDevice* last = nullptr;
    if (last && lastDpi == dpi)
        return *last;
    static std::mutex mutex;
    static std::map<int, std::unique_ptr<ResolutionDevice>> devices;
    const std::lock_guard lock(mutex);
    std::unique_ptr<ResolutionDevice>& device = devices[dpi];
    if (!device)
        device = std::make_unique<ResolutionDevice>(dpi);
    lastDpi = dpi;
    last = device.get();
    return *device;
}

// Qt's stand-in for text that no installed face shows (it draws empty boxes) has no family at all, and asking
// it for one crashes; it has no style and no font tables either. No back end is offered such a face.
bool hasFamily(const QRawFont& raw) {
    return raw.isValid() && (!raw.styleName().isEmpty() || !raw.fontTable("head").isEmpty());
}

// Faces the labels name, for when the program's start-up substitutions are not installed.
QString resolveFamily(const QString& name) {
    if (QFont::substitutes(name).isEmpty() && name.compare(u"times new roman", Qt::CaseInsensitive) == 0)
        return QStringLiteral("Liberation Serif");
    return name;
}

// What full layout gets: control characters as spaces, and no character that would break the line.
QString forLayout(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (isControlCharacter(c.unicode()))
            out += u' ';
        else if (c != QChar::LineSeparator && c != QChar::ParagraphSeparator)
            out += c;
    }
    return out;
}

// Each glyph a face gives a text's characters, with the character: the text a reader extracts for it.
std::map<quint32, QString> glyphTexts(const QRawFont& raw, const QString& text) {
    std::map<quint32, QString> out;
    for (qsizetype k = 0; k < text.size();) {
        const qsizetype n =
            text[k].isHighSurrogate() && k + 1 < text.size() && text[k + 1].isLowSurrogate() ? 2 : 1;
        const QString c = text.mid(k, n);
        const QList<quint32> glyph = raw.glyphIndexesForString(c);
        if (glyph.size() == 1 && glyph[0] != 0)
            out.emplace(glyph[0], c);
        k += n;
    }
    return out;
}

} // namespace

QString documentFaceKey(const QRawFont& raw) {
    return hasFamily(raw) ? raw.familyName() + u'\n' + raw.styleName() : QString();
}

PageSurface::PageSurface(std::unique_ptr<SurfaceBackEnd> backEnd) : backEnd_(std::move(backEnd)) {}

PageSurface::~PageSurface() {
    // Only finish() completes a document: an exception or an early return on the way must not send half a
    // job to the printer.
    abort();
}

void PageSurface::beginDrawing() {
    if (state_ == State::Finished || state_ == State::Aborted)
        throw RuntimeError::printer(QStringLiteral("the document is already closed"));
    if (state_ == State::Idle) {
        geometry_ = backEnd_->begin();
        begun_ = true;
        state_ = State::Drawing;
        pages_ = firstPage_;
        unitsPerMm_ = geometry_.unitsPerMm;
        layoutDpi_ = backEnd_->layoutDpi();
        layoutPxPerMm_ = layoutDpi_ / 25.4;
        layoutToDevice_ = unitsPerMm_ / layoutPxPerMm_;
        page_ = std::make_unique<DisplayList>();
        page_->keep(patterns_);
        fontDirty_ = true;
        barShapes_ = backEnd_->drawsBarShapes();
        const float widest = std::max(geometry_.widthMm, geometry_.heightMm);
        toleranceUnits_ = (std::nextafter(widest, INFINITY) - widest) * unitsPerMm_ + 1e-9;
    }
    while (pagesPending_ > 0) {
        endPage();
        --pagesPending_;
    }
}

void PageSurface::endPage() {
    flushRun();
    symbolOpen_ = false;
    shapeEnd_ = false;
    auto next = std::make_unique<DisplayList>();
    next->reserveLike(*page_);
    next->keep(patterns_);
    backEnd_->page(std::move(page_));
    page_ = std::move(next);
    ++pages_;
}

void PageSurface::limitPage() const {
    // Counted every 1024 items: the sum is a few additions.
    if ((page_->itemCount() & 1023) == 0 && page_->bytes() > kMaxPageBytes)
        throw RuntimeError::printer(
            QStringLiteral("page %1 holds more than %2 MiB of boxes, symbols and texts, the most a page may "
                           "hold: print fewer labels on a page")
                .arg(pages_)
                .arg(kMaxPageBytes >> 20));
}

void PageSurface::NewPage() {
    // Before the first drawing there is no sheet to end: requesting one wastes no paper.
    if (state_ == State::Drawing)
        ++pagesPending_;
}

void PageSurface::Line(float x1, float y1, float x2, float y2, int32_t colour) {
    if (state_ != State::Drawing || pagesPending_ > 0)
        beginDrawing();
    if (symbolOpen_) {
        // A box that the symbol's last one would take in: the symbol goes back to boxes, merged as ever.
        if (std::min(x1, x2) == symbolEndX_ && std::min(y1, y2) == symbolY1_ && std::max(y1, y2) == symbolY2_)
            takeBackSymbol();
        symbolOpen_ = false;
    }
    run_.add(x1, y1, x2, y2, colour, [this](const RectMm& r, int32_t c) { addRun(r, c); });
    currentX_ = x2;
    currentY_ = y2;
}

void PageSurface::drawModules(const ModuleRow& row) {
    if (row.count <= 0)
        return;
    if (state_ != State::Drawing || pagesPending_ > 0)
        beginDrawing();
    if (!barShapes_ || !drawAsShape(row))
        expandRow(row);
}

// The boxes one by one, as Line takes them.
void PageSurface::expandRow(const ModuleRow& row) {
    // A box that may continue the open symbol's last one is merged with it, as when it came through Line.
    if (symbolOpen_ && float(row.startX) == symbolEndX_ && row.y1 == symbolY1_ && row.y2 == symbolY2_)
        takeBackSymbol();
    symbolOpen_ = false;
    forEachModuleBox(row, [&](float x1, float x2, int32_t colour) {
        run_.add(x1, row.y1, x2, row.y2, colour, [this](const RectMm& r, int32_t c) { addRun(r, c); });
        currentX_ = x2;
        currentY_ = row.y2;
    });
}

void PageSurface::takeBackSymbol() {
    symbolOpen_ = false;
    page_->takeBackSymbol([this](const ModuleRow& row) {
        forEachModuleBox(row, [&](float x1, float x2, int32_t colour) {
            run_.add(x1, row.y1, x2, row.y2, colour, [this](const RectMm& r, int32_t c) { addRun(r, c); });
        });
    });
}

const BarPattern& PageSurface::pattern(const ModuleRow& row, uint64_t bits) {
    const uint64_t key = bits * 0x9E3779B97F4A7C15ull ^ uint64_t(row.count);
    auto same = [&](const BarPattern* p) {
        return p && p->bits == bits && p->count == row.count && p->widthMm == row.widthMm &&
               p->trimLeftMm == row.trimLeftMm && p->trimRightMm == row.trimRightMm;
    };
    // A job draws a few dozen strings over and over: most are found at their place in the cache.
    const BarPattern*& cached = recentPatterns_[(key >> 58) & (recentPatterns_.size() - 1)];
    if (same(cached))
        return *cached;
    std::vector<const BarPattern*>& found = patternIndex_[key];
    for (const BarPattern* p : found)
        if (same(p)) {
            cached = p;
            return *p;
        }
    BarPattern& p = patterns_->emplace_back();
    p.bits = bits;
    p.count = int(row.count);
    p.widthMm = row.widthMm;
    p.trimLeftMm = row.trimLeftMm;
    p.trimRightMm = row.trimRightMm;
    p.modules.reserve(p.count);
    for (int k = 0; k < p.count; ++k)
        p.modules += row.black(k) ? u'1' : u'0';
    p.startsBlack = row.black(0);
    p.endsBlack = row.black(p.count - 1);
    // Its boxes in device units from the first module's left edge, when every edge is a whole number of them:
    // the same boxes, merged the same way, as the surface keeps when they come one by one.
    auto whole = [](double v, int32_t& out) {
        const double r = std::round(v);
        if (!(std::fabs(v - r) < 1e-6 && std::fabs(r) < 1e9))
            return false;
        out = int32_t(r);
        return true;
    };
    int32_t w = 0, cutLeft = 0, cutRight = 0;
    p.whole = whole(p.widthMm * unitsPerMm_, w) && whole(p.trimLeftMm * unitsPerMm_, cutLeft) &&
              whole(p.trimRightMm * unitsPerMm_, cutRight) && w > 0;
    if (p.whole) {
        p.advanceUnits = w * p.count;
        bool have = false;
        int32_t x1 = 0, x2 = 0, colour = 0;
        auto add = [&](int32_t a, int32_t b, int32_t c) {
            if (have && c == colour && a == x2) {
                x2 = b;
                return;
            }
            if (have && colour == kBlack && x2 > x1)
                p.bars.push_back({x1, x2 - x1});
            have = true;
            x1 = a;
            x2 = b;
            colour = c;
        };
        for (int k = 0; k < p.count; ++k) {
            const int32_t x = k * w;
            const bool space = !row.black(k);
            const int32_t l = !space && cutLeft > 0 && (k == 0 || !row.black(k - 1)) ? cutLeft : 0;
            const int32_t r = !space && cutRight > 0 && (k + 1 == p.count || !row.black(k + 1)) ? cutRight : 0;
            if (l == 0 && r == 0) {
                add(x, x + w, space ? kWhite : kBlack);
            } else {
                add(x + l, x + w - r, kBlack);
                if (l > 0)
                    add(x, x + l, kWhite);
                if (r > 0)
                    add(x + w - r, x + w, kWhite);
            }
        }
        if (have && colour == kBlack && x2 > x1)
            p.bars.push_back({x1, x2 - x1});
    }
    found.push_back(&p);
    cached = &p;
    return p;
}

// A module string as one shape of the back end, joined to the symbol before it where it continues it; false
// when it must go as boxes.
bool PageSurface::drawAsShape(const ModuleRow& row) {
    if (row.count > 64 || !(row.widthMm > 0) || !(row.trimLeftMm <= row.trimRightMm) ||
        !(row.trimLeftMm >= 0) || !(std::fabs(row.startX) < 1e30))
        return false;
    // Where the cursor ends, as DrawModules moves it, and the black modules.
    double endX = row.startX;
    uint64_t bits = 0;
    for (int64_t k = 0; k < row.count; ++k) {
        endX += row.widthMm;
        bits |= uint64_t(row.black(k)) << k;
    }
    if (!(std::fabs(endX) < 1e30))
        return false;
    const float x1 = float(row.startX), x2 = float(endX);
    // Only wholly on the page: what reaches past it goes as boxes, which the surface cuts or drops.
    if (!(x1 >= 0 && x2 <= geometry_.widthMm && row.y1 >= 0 && row.y2 <= geometry_.heightMm && row.y1 < row.y2))
        return false;
    // A box that the pending run would take in stays with the boxes.
    if (run_.pending()) {
        if (run_.continues(x1, row.y1, row.y2, row.black(0) ? kBlack : kWhite))
            return false;
        flushRun();
    }
    const BarPattern& p = pattern(row, bits);
    const bool continues = symbolOpen_ && x1 == symbolEndX_ && row.y1 == symbolY1_;
    if (continues && symbolEndsBlack_ && p.startsBlack && row.y2 == symbolY2_) {
        // The two bars would be one box: the symbol goes back to boxes.
        takeBackSymbol();
        return false;
    }
    int32_t shape = -1, deviceX = 0, deviceY = 0;
    if (p.whole) {
        // Every edge is the first one plus whole units only when no rounding of the string's positions falls
        // on the other side of a half unit: the positions are floats, each within half a step of its value.
        // The string lies on the page, so a float's step there is at most the one at the page's width.
        const double v = double(x1) * unitsPerMm_;
        const double fraction = v - double(int64_t(v));
        if (row.y1 != lastY1_ || row.y2 != lastY2_) {
            lastY1_ = row.y1;
            lastY2_ = row.y2;
            lastDeviceY_ = int32_t(deviceUnits(row.y1, unitsPerMm_));
            lastHeight_ = int32_t(deviceUnits(row.y2, unitsPerMm_)) - lastDeviceY_;
        }
        const int32_t y1 = lastDeviceY_, height = lastHeight_;
        if (std::fabs(fraction - 0.5) > 2 * toleranceUnits_ && height > 0 && v < 1e9) {
            deviceX = int32_t(deviceUnits(x1, unitsPerMm_));
            deviceY = y1;
            BarPattern& own = const_cast<BarPattern&>(p);
            for (const auto& [h, s] : own.shapes)
                if (h == height)
                    shape = s;
            if (shape < 0) {
                shape = backEnd_->barShape(p, height);
                own.shapes.emplace_back(height, shape);
            }
        }
    }
    page_->addBars(p, row.startX, x2, row.y1, row.y2, deviceX, deviceY, shape, continues);
    if (!continues)
        limitPage();
    if (shape >= 0) {
        if (!continues && shapeEnd_ && deviceY == shapeEndY_ && deviceX > shapeEndX_) {
            const int32_t gap = deviceX - shapeEndX_;
            int32_t space = -1;
            for (const auto& [units, s] : spaces_)
                if (units == gap)
                    space = s;
            if (space < 0) {
                space = backEnd_->barSpace(gap);
                spaces_.emplace_back(gap, space);
            }
            if (space >= 0)
                page_->setSymbolSpace(space, gap);
        }
        shapeEnd_ = true;
        shapeEndX_ = deviceX + p.advanceUnits;
        shapeEndY_ = deviceY;
    } else {
        shapeEnd_ = false;
    }
    symbolOpen_ = true;
    symbolEndsBlack_ = p.endsBlack;
    symbolEndX_ = x2;
    symbolY1_ = row.y1;
    symbolY2_ = row.y2;
    currentX_ = x2;
    currentY_ = row.y2;
    return true;
}

void PageSurface::flushRun() {
    run_.flush([this](const RectMm& r, int32_t c) { addRun(r, c); });
}

void PageSurface::addRun(const RectMm& r, int32_t colour) {
    // Wholly off the page: dropped at once, as the replay would drop it; a line of millions of characters
    // would otherwise keep millions of boxes until the page ends.
    if (!(r.x2 > 0 && r.x1 < geometry_.widthMm && r.y2 > 0 && r.y1 < geometry_.heightMm))
        return;
    page_->addBox(r, colour);
    limitPage();
}

void PageSurface::setFontName(const QString& name) {
    if (name != fontName_) {
        fontName_ = name;
        fontDirty_ = true;
    }
}

void PageSurface::setFontSize(float points) {
    if (points != fontSize_) {
        fontSize_ = points;
        fontDirty_ = true;
    }
}

int PageSurface::faceFor(const QRawFont& raw, const QString& probe) {
    if (!hasFamily(raw))
        return -1;
    const QString key = documentFaceKey(raw);
    for (size_t k = 0; k < faceKeys_.size(); ++k)
        if (faceKeys_[k] == key)
            return faceAccepted_[k] ? int(k) : -1;
    const int face = int(faceKeys_.size());
    faceKeys_.push_back(key);
    faceAccepted_.push_back(backEnd_->addFace(face, raw, probe));
    return faceAccepted_.back() ? face : -1;
}

void PageSurface::applyFont() {
    QFont font(fontName_.isEmpty() ? QFont().family() : resolveFamily(fontName_));
    // Points at the layout's resolution, scaled to the device: 10 pt is 10 pt on paper.
    if (std::isfinite(fontSize_) && fontSize_ > 0 && fontSize_ <= 1638)
        font.setPointSizeF(fontSize_);
    font_ = QFont(font, &resolutionDevice(layoutDpi_));
    const QFontMetricsF metrics(font_, &resolutionDevice(layoutDpi_));
    ascentPx_ = metrics.ascent();
    lineSpacingMm_ = metrics.height() / layoutPxPerMm_;
    rawFont_ = QRawFont::fromFont(font_);
    sizePx_ = rawFont_.pixelSize();
    cached_.fill(Cached::Unknown);
    QString probe;
    for (const QChar c : QStringLiteral("0123456789AMZamz"))
        if (rawFont_.supportsCharacter(c))
            probe += c;
    primaryFace_ = faceFor(rawFont_, probe);
    if (primaryFace_ < 0)
        throw RuntimeError::printer(backEnd_->faceRefused(
            hasFamily(rawFont_) ? rawFont_.familyName() : font_.family(), hasFamily(rawFont_)));
    fontDirty_ = false;
}

// Glyphs of a text of printable ASCII and control characters, each glyph at the sum of the advances before
// it; false for anything else, which goes through full text layout.
bool PageSurface::simpleText(const QString& text, ListText& piece, double& widthPx) {
    double x = 0;
    piece.glyphs.reserve(size_t(text.size()));
    piece.offsets.reserve(size_t(text.size()));
    piece.advances.reserve(size_t(text.size()));
    for (const QChar qc : text) {
        const char16_t c = qc.unicode();
        if (c >= kCachedChars)
            return false;
        if (cached_[c] == Cached::Unknown) {
            cached_[c] = Cached::NeedsLayout;
            QList<quint32> index = rawFont_.glyphIndexesForString(QString(qc));
            QChar shown(c);
            // A control character is the font's own glyph for it, or a space where it has none; a printable
            // character the font lacks goes to full layout, which finds it in another face.
            if (isControlCharacter(c) && (index.size() != 1 || index[0] == 0)) {
                shown = u' ';
                index = rawFont_.glyphIndexesForString(QStringLiteral(" "));
            }
            if (index.size() != 1 || index[0] > 0xFFFF || (index[0] == 0 && shown != u' '))
                return false;
            cachedGlyph_[c] = uint16_t(index[0]);
            const QList<QPointF> advance = rawFont_.advancesForGlyphIndexes(index);
            cachedAdvancePx_[c] = advance.isEmpty() ? 0 : advance[0].x();
            cachedAdvancePerMille_[c] = backEnd_->useGlyph(primaryFace_, uint16_t(index[0]), QString(shown));
            cached_[c] = Cached::Glyph;
        }
        if (cached_[c] == Cached::NeedsLayout)
            return false;
        piece.glyphs.push_back(cachedGlyph_[c]);
        piece.offsets.push_back(x);
        piece.advances.push_back(cachedAdvancePerMille_[c]);
        x += cachedAdvancePx_[c];
    }
    piece.face = primaryFace_;
    widthPx = x;
    return true;
}

// Any other text goes through Qt's text layout, with its fallback faces.
void PageSurface::layOut(const QString& text, std::vector<ListText>& pieces, double& widthPx) {
    const QString shown = forLayout(text);
    widthPx = QFontMetricsF(font_, &resolutionDevice(layoutDpi_)).horizontalAdvance(shown);
    QTextLayout layout(shown, font_, &resolutionDevice(layoutDpi_));
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid())
        return;
    // Qt hands the runs over in no fixed order: put them in the order they stand on the line, so the same
    // text makes the same bytes and faces are numbered alike in every run.
    QList<QGlyphRun> runs = layout.glyphRuns();
    auto leftEdge = [](const QGlyphRun& run) {
        double x = std::numeric_limits<double>::infinity();
        for (const QPointF& p : run.positions())
            x = std::min(x, p.x());
        return x;
    };
    std::stable_sort(runs.begin(), runs.end(), [&](const QGlyphRun& a, const QGlyphRun& b) {
        const double xa = leftEdge(a), xb = leftEdge(b);
        if (xa != xb)
            return xa < xb;
        const QString fa = documentFaceKey(a.rawFont()), fb = documentFaceKey(b.rawFont());
        if (fa != fb)
            return fa < fb;
        // Runs of one face from one place (marks that take no room): by their glyphs, then where they stand.
        const QList<quint32> ga = a.glyphIndexes(), gb = b.glyphIndexes();
        if (ga != gb)
            return ga < gb;
        const QList<QPointF> pa = a.positions(), pb = b.positions();
        return std::lexicographical_compare(pa.begin(), pa.end(), pb.begin(), pb.end(),
                                            [](const QPointF& p, const QPointF& q) {
                                                return std::pair(p.x(), p.y()) < std::pair(q.x(), q.y());
                                            });
    });
    for (const QGlyphRun& run : runs) {
        const QRawFont raw = run.rawFont();
        const std::map<quint32, QString> texts = glyphTexts(raw, shown);
        QString probe;
        for (const auto& [glyph, c] : texts)
            if (probe.size() < 32)
                probe += c;
        const int face = faceFor(raw, probe);
        if (face < 0) {
            // A face the back end cannot show: the whole text in the label's own face, unshaped.
            pieces.clear();
            layOutWithPrimaryFace(shown, pieces, widthPx);
            return;
        }
        ListText piece;
        piece.face = face;
        piece.sizeUnits = raw.pixelSize();
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        // Glyphs that no character maps to (the forms of joined letters, ligatures): the back end may learn
        // from the shaper what they were made from.
        if (std::any_of(glyphs.begin(), glyphs.end(), [&](quint32 g) { return !texts.count(g); }))
            backEnd_->shapedFrom(face, shown);
        for (qsizetype k = 0; k < glyphs.size(); ++k) {
            if (glyphs[k] > 0xFFFF)
                continue;
            const auto found = texts.find(glyphs[k]);
            const uint16_t glyph = uint16_t(glyphs[k]);
            piece.glyphs.push_back(glyph);
            piece.offsets.push_back(positions[k].x() - line.x());
            piece.advances.push_back(
                backEnd_->useGlyph(face, glyph, found == texts.end() ? QString() : found->second));
            if (!backEnd_->glyphHasText(face, glyph))
                textUnmapped_ = true;
        }
        pieces.push_back(std::move(piece));
    }
}

void PageSurface::layOutWithPrimaryFace(const QString& text, std::vector<ListText>& pieces, double& widthPx) {
    ListText piece;
    piece.face = primaryFace_;
    piece.sizeUnits = sizePx_;
    double x = 0;
    for (qsizetype k = 0; k < text.size();) {
        const qsizetype n =
            text[k].isHighSurrogate() && k + 1 < text.size() && text[k + 1].isLowSurrogate() ? 2 : 1;
        const QString c = text.mid(k, n);
        k += n;
        const QList<quint32> glyph = rawFont_.glyphIndexesForString(c);
        if (glyph.size() != 1 || glyph[0] > 0xFFFF)
            continue;
        piece.glyphs.push_back(uint16_t(glyph[0]));
        piece.offsets.push_back(x);
        piece.advances.push_back(backEnd_->useGlyph(primaryFace_, uint16_t(glyph[0]), c));
        if (!backEnd_->glyphHasText(primaryFace_, uint16_t(glyph[0])))
            textUnmapped_ = true;
        const QList<QPointF> advance = rawFont_.advancesForGlyphIndexes(glyph);
        x += advance.isEmpty() ? 0 : advance[0].x();
    }
    widthPx = x;
    pieces.push_back(std::move(piece));
}

QString PageSurface::partReachingPage(const QString& text) const {
    // A label's text: no font metrics to make.
    if (text.size() <= kTextLaidOutWhole)
        return text;
    const double roomPx = (double(geometry_.widthMm) - currentX_) * layoutPxPerMm_;
    return ::partReachingPage(text, roomPx, QFontMetricsF(font_, &resolutionDevice(layoutDpi_)));
}

void PageSurface::Print(const QString& fullText) {
    flushRun();
    symbolOpen_ = false;
    beginDrawing();
    if (fontDirty_)
        applyFont();
    const QString text = partReachingPage(fullText);
    std::vector<ListText>& pieces = pieces_;
    pieces.resize(1);
    pieces[0].clear();
    double widthPx = 0;
    pieces[0].sizeUnits = sizePx_;
    textUnmapped_ = false;
    if (!simpleText(text, pieces[0], widthPx)) {
        pieces.clear();
        layOut(text, pieces, widthPx);
    }
    const double widthMm = widthPx / layoutPxPerMm_;
    const RectMm r{currentX_, currentY_, float(currentX_ + widthMm), float(currentY_ + lineSpacingMm_)};
    lastTextInk_ = r;
    if (!text.isEmpty()) {
        // Whole device units, as for the boxes; the replay drops a text wholly off the page.
        const double x = deviceX(currentX_);
        const double baseline = std::round(deviceY(currentY_) + ascentPx_ * layoutToDevice_);
        // Readers extract a text as its glyphs' text mappings give it, in the order drawn: when that is not
        // the text as typed (pieces of several faces, a glyph that stands for no character, such as a missing
        // one), the text carries its characters.
        if (!pieces.empty() && (pieces.size() > 1 || textUnmapped_)) {
            pieces.front().actualText = text;
            pieces.back().endsActualText = true;
        }
        for (ListText& piece : pieces) {
            if (layoutToDevice_ != 1) {
                piece.sizeUnits *= layoutToDevice_;
                for (double& offset : piece.offsets)
                    offset *= layoutToDevice_;
            }
            piece.x = x;
            piece.y = baseline;
            piece.inkMm = r;
            page_->addText(piece);
            limitPage();
        }
    }
    // The next line, at the left edge.
    currentX_ = 0;
    currentY_ = float(currentY_ + lineSpacingMm_);
}

void PageSurface::finish() {
    if (state_ == State::Idle) {
        state_ = State::Finished;
        return;
    }
    if (state_ != State::Drawing)
        return;
    state_ = State::Finished;
    flushRun();
    if (!composedElsewhere_)
        backEnd_->page(std::move(page_));
    backEnd_->finish();
}

void PageSurface::continueDocument(int firstPage, std::vector<QString> faceKeys,
                                   std::vector<bool> faceAccepted) {
    firstPage_ = firstPage;
    faceKeys_ = std::move(faceKeys);
    faceAccepted_ = std::move(faceAccepted);
}

void PageSurface::abort() {
    if (state_ == State::Drawing) {
        page_.reset();
        try {
            backEnd_->discard();
        } catch (...) {
        }
    }
    state_ = State::Aborted;
}
