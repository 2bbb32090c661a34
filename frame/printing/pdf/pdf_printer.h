// labelsheet's own PDF surface: the drawing calls as the Qt surface makes them on a PDF file, written
// straight as PDF, page streams compressed on several threads, the fonts embedded as subsets.
#pragma once

#include "frame/printing/box_run.h"
#include "frame/printing/ink_index.h"
#include "frame/printing/pdf/pdf_page.h"
#include "frame/printing/printer.h"

#include <QFont>
#include <QPageSize>
#include <QRawFont>
#include <array>
#include <memory>
#include <vector>

class QIODevice;
class PdfFont;
class PdfPage;

// One document on a sink the caller opened for writing and keeps: the document begins at the first box or
// text and is completed only by finish(); abort() or the destructor stops it (the caller discards what was
// written); a surface that drew nothing writes nothing. Boxes, their merging, the white boxes left out and
// the text positions are those of the Qt surface on a PDF file: the full page, 200 device units a
// millimetre. The output does not depend on the number of threads.
class PdfPrinter final : public DocumentPrinter {
public:
    // `threads`: page streams compressed at once, 0 for one per core. dotGridDpi > 0 (labelsheet --snap-dpi)
    // makes the device units a whole multiple of that resolution's dots, so every dot edge is exact.
    PdfPrinter(QIODevice& sink, const QPageSize& pageSize, int threads = 0, int dotGridDpi = 0);
    ~PdfPrinter() override;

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

    // Writes the rest of the document. Raises Printer error when the sink refuses it.
    void finish() override;
    void abort() override;

    bool documentBegun() const override { return begun_; }
    int pages() const { return pages_; }

private:
    class Document; // objects, pages in flight, fonts, cross-reference table

    enum class State { Idle, Drawing, Finished, Aborted };
    void beginDrawing();
    void endPage();
    void flushRun();
    void addRun(const RectMm& r, int32_t colour);
    double deviceX(double mm) const;
    double deviceY(double mm) const;
    void applyFont();
    QString partReachingPage(const QString& text) const;
    bool simpleText(const QString& text, PdfText& piece, double& widthPx);
    void layOut(const QString& text, std::vector<PdfText>& pieces, double& widthPx);
    void layOutWithPrimaryFont(const QString& text, std::vector<PdfText>& pieces, double& widthPx);
    int fontFor(const QRawFont& raw, const QString& probe);
    PdfFont& font(int index) const;

    QIODevice& sink_;
    QPageSize pageSize_;
    int threads_;
    int dpi_; // device units an inch
    std::unique_ptr<Document> document_;
    std::unique_ptr<PdfPage> page_;
    State state_ = State::Idle;
    bool begun_ = false;
    int pages_ = 0;
    int pagesPending_ = 0;

    int16_t scaleMode_ = 0;
    float currentX_ = 0, currentY_ = 0;
    double pxPerMm_ = 1;
    float pageWidthMm_ = 0, pageHeightMm_ = 0;

    BoxRun run_;
    std::vector<PdfText> pieces_; // the pieces of the text being printed, kept for their storage

    QString fontName_;
    float fontSize_ = 0;
    bool fontDirty_ = true;
    QFont font_;
    double ascentPx_ = 0, lineSpacingMm_ = 0, sizePx_ = 0;
    QRawFont rawFont_;
    int primaryFont_ = -1; // the document's font for rawFont_, -1 when it cannot be embedded
    // Printable ASCII, looked up once per font: glyphs and advances, no kerning, as the Qt surface draws it.
    std::array<uint16_t, 128> asciiGlyph_{};
    std::array<double, 128> asciiAdvancePx_{};
    std::array<float, 128> asciiAdvancePerMille_{};
    enum class Ascii : int8_t { Unknown, Glyph, Skipped, NeedsLayout };
    std::array<Ascii, 128> ascii_{};
    std::vector<QString> fontKeys_; // family and style of each of the document's fonts
};
