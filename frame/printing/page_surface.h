// The one drawing front end: the cursor, fonts, pages and document state, box merging and text shaping of
// every output, filling one display list a page that a back end replays (the PDF writer, a Qt painter).
#pragma once

#include "frame/printing/box_run.h"
#include "frame/printing/display_list.h"
#include "frame/printing/printer.h"

#include <QFont>
#include <QRawFont>
#include <QString>
#include <array>
#include <cmath>
#include <deque>
#include <memory>
#include <unordered_map>
#include <optional>
#include <vector>

// What a back end does for the front end.
class SurfaceBackEnd {
public:
    virtual ~SurfaceBackEnd() = default;
    // Starts the document, at the first box or text; the page's geometry in the device's units.
    virtual PageGeometry begin() = 0;
    // Text is laid out at this many units an inch and scaled to the device: the same numbers in every
    // output of a sheet.
    virtual int layoutDpi() const = 0;
    // Takes a face that texts may use, numbered from 0 in the order the front end first meets them; false
    // when this back end cannot show it (such text is printed in the label's own face, unshaped).
    virtual bool addFace(int face, const QRawFont& raw, const QString& probe) = 0;
    // A glyph drawn in `face` that stands for `text`; returns its advance in thousandths of an em as the
    // back end places glyphs (0 when it places each glyph at its position anyway).
    virtual float useGlyph(int face, uint16_t glyph, QStringView text) = 0;
    // A run of `face` whose glyphs are not all its characters' own was shaped from `text` (a whole line).
    virtual void shapedFrom(int face, const QString& text) {
        (void)face;
        (void)text;
    }
    // False when a reader would extract nothing for a glyph used in `face` (the glyph of a missing
    // character): the text then carries its characters.
    virtual bool glyphHasText(int face, uint16_t glyph) const {
        (void)face;
        (void)glyph;
        return true;
    }
    // The message for a label face that cannot be used; `found` false when no font was found at all.
    virtual QString faceRefused(const QString& family, bool found) const = 0;
    // True when the back end draws a module string of whole device units as one shape (barShape).
    virtual bool drawsBarShapes() const { return false; }
    // The shape that draws `pattern`'s bars `heightUnits` tall; -1 when there is none.
    virtual int32_t barShape(const BarPattern& pattern, int32_t heightUnits) {
        (void)pattern;
        (void)heightUnits;
        return -1;
    }
    // A shape that draws nothing and advances `units`; -1 when there is none.
    virtual int32_t barSpace(int32_t units) {
        (void)units;
        return -1;
    }
    // A finished page, in order.
    virtual void page(std::unique_ptr<DisplayList> page) = 0;
    // Completes the document after its last page; raises Printer error when it cannot.
    virtual void finish() = 0;
    // Discards what was written or spooled so far.
    virtual void discard() = 0;
};

// A page's drawing is kept until the page ends: a page whose boxes, symbols and texts take more than this
// (some 170,000 GTIN-13 labels drawn on it) fails the job with a Printer error rather than take the machine's
// memory; the whole run then stays under about 700 MB.
inline constexpr size_t kMaxPageBytes = size_t(160) << 20;
// The labels a page of labelsheet's grid may have: 100,000 GTIN-13 labels on one page take about 420 MB.
inline constexpr int64_t kMaxLabelsPerPage = 100'000;

// Family and style of a face: what tells the faces of one document apart (empty for Qt's stand-in face).
QString documentFaceKey(const QRawFont& raw);

// One document per surface. The document begins at the first box or text (a page request before that
// starts no sheet) and is completed only by finish(); abort() and the destructor discard an unfinished one,
// and a surface that drew nothing makes no document. Consecutive boxes of one colour and height that share
// an edge are merged; the back end leaves out a white box that only covers bare paper (DisplayList).
class PageSurface : public DocumentPrinter, public ModuleSurface {
public:
    explicit PageSurface(std::unique_ptr<SurfaceBackEnd> backEnd);
    ~PageSurface() override;

    void setScaleMode(int16_t mode) override { scaleMode_ = mode; }
    void Line(float x1, float y1, float x2, float y2, int32_t colour) override;
    float CurrentX() const override { return currentX_; }
    float CurrentY() const override { return currentY_; }
    void setCurrentX(float x) override { currentX_ = x; }
    void setCurrentY(float y) override { currentY_ = y; }
    void setFontName(const QString& name) override;
    void setFontSize(float points) override;
    void Print(const QString& text) override;
    void NewPage() override;
    void drawModules(const ModuleRow& row) override;

    void finish() override;
    void abort() override;
    bool documentBegun() const override { return begun_; }
    int pages() const { return pages_; }

    // The rectangle, in millimetres, that the character cells of the last printed text cover (nothing
    // before the first text): what every output shows of it.
    std::optional<RectMm> lastTextInkMm() const { return lastTextInk_; }

protected:
    // For a front end that composes pages of another surface's document (PageBatches): its first page is
    // the document's page `firstPage`, and the faces the document has keep their numbers. Before drawing.
    void continueDocument(int firstPage, std::vector<QString> faceKeys, std::vector<bool> faceAccepted);

private:
    friend class PageBatches;
    enum class State { Idle, Drawing, Finished, Aborted };
    void beginDrawing();
    void endPage();
    void limitPage() const;
    void flushRun();
    void addRun(const RectMm& r, int32_t colour);
    void expandRow(const ModuleRow& row);
    bool drawAsShape(const ModuleRow& row);
    const BarPattern& pattern(const ModuleRow& row, uint64_t bits);
    void takeBackSymbol();
    double deviceX(double mm) const { return std::round(mm * unitsPerMm_); }
    double deviceY(double mm) const { return std::round(mm * unitsPerMm_); }
    void applyFont();
    QString partReachingPage(const QString& text) const;
    bool simpleText(const QString& text, ListText& piece, double& widthPx);
    void layOut(const QString& text, std::vector<ListText>& pieces, double& widthPx);
    void layOutWithPrimaryFace(const QString& text, std::vector<ListText>& pieces, double& widthPx);
    int faceFor(const QRawFont& raw, const QString& probe);

    // Module strings met so far, kept where they are while any page refers to them (each page holds them).
    std::shared_ptr<std::deque<BarPattern>> patterns_ = std::make_shared<std::deque<BarPattern>>();
    std::unordered_map<uint64_t, std::vector<const BarPattern*>> patternIndex_;
    std::array<const BarPattern*, 64> recentPatterns_{};
    std::unique_ptr<SurfaceBackEnd> backEnd_;
    bool barShapes_ = false;
    // The symbol that the page's last item is, while strings may still join it: where it ends.
    bool symbolOpen_ = false, symbolEndsBlack_ = false;
    float symbolEndX_ = 0, symbolY1_ = 0, symbolY2_ = 0;
    // Where the page's last string drawn as a shape ends, in device units: a symbol to its right on the same
    // row starts with the back end's space from there.
    bool shapeEnd_ = false;
    int32_t shapeEndX_ = 0, shapeEndY_ = 0;
    std::vector<std::pair<int32_t, int32_t>> spaces_; // units, the back end's space
    double toleranceUnits_ = 0; // how far a position on the page may lie from its float, in device units
    float lastY1_ = NAN, lastY2_ = NAN;
    int32_t lastDeviceY_ = 0, lastHeight_ = 0;
    std::unique_ptr<DisplayList> page_;
    State state_ = State::Idle;
    bool begun_ = false;
    int pages_ = 0;
    int pagesPending_ = 0;
    int firstPage_ = 1;
    bool composedElsewhere_ = false; // the pages come from PageBatches, not from this front end

    int16_t scaleMode_ = 0;
    float currentX_ = 0, currentY_ = 0;
    PageGeometry geometry_;
    double unitsPerMm_ = 1;     // the device's
    double layoutPxPerMm_ = 1;  // the text layout's
    double layoutToDevice_ = 1; // device units a layout unit
    int layoutDpi_ = 0;

    BoxRun run_;
    std::vector<ListText> pieces_; // the pieces of the text being printed, kept for their storage
    std::optional<RectMm> lastTextInk_;

    QString fontName_;
    float fontSize_ = 0;
    bool fontDirty_ = true;
    QFont font_;
    double ascentPx_ = 0, lineSpacingMm_ = 0, sizePx_ = 0; // layout units
    QRawFont rawFont_;
    int primaryFace_ = -1;
    // Shaping each label's digits anew cost more than its bars: printable ASCII and the control characters
    // (C0, DEL, C1) are looked up once per font, glyphs and advances, no kerning, as the programs' text
    // output; a control character is the font's own glyph for it or a space, never a tab stop.
    static constexpr char16_t kCachedChars = 0xa0;
    std::array<uint16_t, kCachedChars> cachedGlyph_{};
    std::array<double, kCachedChars> cachedAdvancePx_{};
    std::array<float, kCachedChars> cachedAdvancePerMille_{};
    enum class Cached : int8_t { Unknown, Glyph, NeedsLayout };
    std::array<Cached, kCachedChars> cached_{};
    bool textUnmapped_ = false;     // the text being printed has a glyph that stands for no character
    std::vector<QString> faceKeys_; // family and style of each face met
    std::vector<bool> faceAccepted_;
};
