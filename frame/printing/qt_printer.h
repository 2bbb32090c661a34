// The Qt painter surface: the front end's pages replayed with QPainter on a PDF file or PNG pages.
#pragma once

#include "frame/printing/page_surface.h"

#include <QPageSize>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QIODevice;

// The largest PNG page drawn, in pixels: a page is held whole in memory while it is drawn, a byte a pixel
// (A4 at 2400 dpi is 557 million).
inline constexpr qint64 kMaxPngPagePixels = 1'000'000'000;
// Why a PNG page of `pageSize` at `dpi` is not drawn: more pixels than kMaxPngPagePixels; nothing when it is.
std::optional<QString> pngPageRefusal(const QPageSize& pageSize, int dpi);

// One document per surface, as every front end's (PageSurface). Bars are filled in whole device units;
// text is laid out as in labelsheet's PDF and scaled to the device, so a page shows what the PDF shows.
class QtPrinter final : public PageSurface {
public:
    class Target; // the device behind the painter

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

    using RectMm = ::RectMm;

private:
    explicit QtPrinter(std::unique_ptr<Target> target);
};
