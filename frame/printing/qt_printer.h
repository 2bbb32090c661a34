// The Qt printer surface: QPainter in millimetres on a confirmed QPrinter, a PDF file or PNG pages.
#pragma once

#include "frame/printing/box_run.h"
#include "frame/printing/ink_index.h"
#include "frame/printing/printer.h"

#include <QFont>
#include <QPageSize>
#include <QPainter>
#include <QRawFont>
#include <QRectF>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <vector>

class QIODevice;
class QPrinter;

// One document per surface. The document begins at the first box or text (a page request before that
// starts no sheet) and is completed by finish() or discarded by abort(); a surface that drew nothing makes no
// document and no file. Consecutive boxes of one colour and height that share an edge are merged; a white
// box is left out only when nothing drawn earlier on the page lies under it.
class QtPrinter final : public DocumentPrinter {
public:
    class Target; // the device behind the painter

    // The printer confirmed in the printer dialog: mm from the printable area of a queue, from the page's
    // corner in a file (Qt's PDF output).
    explicit QtPrinter(QPrinter& printer);
    // A PDF file: the full page, zero margins.
    static std::unique_ptr<QtPrinter> pdfFile(const QString& path, const QPageSize& pageSize);
    // A PDF on a device the caller opened for writing and keeps or discards; `name` is for messages. A device
    // that is not a file reports a failed write by closing itself, with the reason in errorString().
    static std::unique_ptr<QtPrinter> pdfDevice(QIODevice& device, const QString& name,
                                                const QPageSize& pageSize);
    // PNG pages: one image per page at `dpi`, the full page; page n (from 1) is written to pagePath(n).
    static std::unique_ptr<QtPrinter> pngPages(std::function<QString(int)> pagePath,
                                               const QPageSize& pageSize, int dpi);
    // PNG pages handed over encoded, page n (from 1) with its bytes; the sink raises an error when it cannot
    // keep them. abort() calls discardPages (when given) to throw away the pages handed over.
    using PngSink = std::function<void(int page, const QByteArray& png)>;
    static std::unique_ptr<QtPrinter> pngSink(PngSink sink, std::function<void()> discardPages,
                                              const QPageSize& pageSize, int dpi);
    // Discards a document that neither finish() nor abort() ended.
    ~QtPrinter() override;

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

    // Completes the document (hands it to the printer, or writes the file). Raises Printer error on failure.
    void finish() override;
    // Discards the document: cancels the print run, removes a file written so far.
    void abort() override;

    bool documentBegun() const override { return begun_; }
    int pages() const { return pages_; }

    using RectMm = ::RectMm;

private:
    explicit QtPrinter(std::unique_ptr<Target> target);

    enum class State { Idle, Drawing, Finished, Aborted };

    void beginDrawing(); // begins the document, or the page a request left pending
    void startDocument();
    void flushRun(); // hands the merged run to the page
    void paintRun(const RectMm& r, int32_t colour);
    void flushBlack(); // paints the batched black boxes
    void paintBox(const RectMm& r, int32_t colour);
    void endPage();
    QRectF toDevice(const RectMm& r) const;
    double deviceX(double mm) const;
    double deviceY(double mm) const;
    bool outsidePage(const RectMm& r) const;
    void applyFont();
    void preparePainter();

    std::unique_ptr<Target> target_;
    QPainter painter_;
    State state_ = State::Idle;
    int pages_ = 0;
    bool begun_ = false;
    int pagesPending_ = 0;
    bool pageHasInk_ = false;

    int16_t scaleMode_ = 0;
    float currentX_ = 0, currentY_ = 0;
    QString fontName_;
    float fontSize_ = 0;
    bool fontDirty_ = true;
    QFont font_;
    double ascentPx_ = 0, lineSpacingMm_ = 0;
    // Shaping each label's digits anew cost more than its bars: printable ASCII characters are drawn as
    // glyph runs from glyphs and advances looked up once per font (no kerning, as the programs' text output).
    // So are the control characters (C0, DEL, C1), wherever they stand: the text is printed as it stands.
    static constexpr char16_t kBasicChars = 0xa0;
    QRawFont rawFont_;
    std::array<quint32, kBasicChars> basicGlyph_{};
    std::array<double, kBasicChars> basicAdvancePx_{};
    std::array<bool, kBasicChars> basicKnown_{};
    bool lookUpGlyph(char16_t c); // false for a printable character the font lacks
    bool glyphRun(const QString& text, QList<quint32>& glyphs, QList<QPointF>& positions, double& widthPx);
    struct TextPiece {
        qsizetype from, length;
        double xPx; // from the text's origin
        bool control;
    };
    std::vector<TextPiece> laidOutPieces(const QString& text, double& widthPx);
    QString partReachingPage(const QString& text) const;
    // Such glyphs wait, like black boxes, and go to the page as one run: each text drawn on its own costs
    // a graphics state and a text object in the PDF. Flushed before anything that could paint over them.
    QList<quint32> pendingGlyphs_;
    QList<QPointF> pendingPositions_;
    void flushText();

    double pxPerMmX_ = 1, pxPerMmY_ = 1;
    float pageWidthMm_ = 0, pageHeightMm_ = 0;

    BoxRun run_;
    std::vector<QRectF> blackBatch_;
    InkIndex ink_;
};
