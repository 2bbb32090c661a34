// Reading a PDF back with poppler's tools, so tests check what a viewer or printer would see.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <vector>

namespace pdfprobe {

// Part of a page rendered in grey, with where it lies on the page.
struct Raster {
    QImage image; // null when poppler failed
    int dpi = 0;
    double leftMm = 0, topMm = 0;
    // Grey level (0 black, 255 white) of the pixel holding (xMm, yMm) from the page's top-left; -1 outside.
    int grey(double xMm, double yMm) const;
};
// Page `page` (from 1) at `dpi`, cut to the region (mm from the top-left); the whole page when it is empty.
Raster renderPage(const QString& pdf, int page, int dpi, const QRectF& regionMm = {});

// Two renders of the same region and resolution compared mark by mark: the dark pixels (grey below 128) of
// each that have no dark pixel of the other within `tolerancePx` in x and y, in both directions.
struct MarksCompared {
    int64_t darkA = 0, darkB = 0;
    int64_t unmatched = 0;
};
MarksCompared compareMarks(const Raster& a, const Raster& b, int tolerancePx);
// Grey level of a PNG page's pixel at (xMm, yMm).
int greyAt(const QImage& image, int dpi, double xMm, double yMm);
int pageCount(const QString& pdf);

struct Word {
    QString text;
    int page;
    double xMinMm, yMinMm, xMaxMm, yMaxMm;
};
std::vector<Word> words(const QString& pdf);
// Font names listed by pdffonts.
QStringList fonts(const QString& pdf);
// A filled box as a viewer places it: page (from 1), mm from the page's top-left, and its fill's grey level
// (0 black, 1 white; colours as their mean).
struct FilledBox {
    int page;
    double x1, y1, x2, y2;
    double grey;
};
// Every "re" box that a fill paints, through the graphics state's matrices (q, Q, cm) and fill colours (g,
// rg, sc, scn), read from each page's content streams in page order. Rotating matrices are not read.
std::vector<FilledBox> filledBoxes(const QString& pdf);

// The decompressed content of each Flate stream of a PDF's bytes, in file order.
std::vector<QByteArray> inflatedStreamList(const QByteArray& pdfBytes);
// The same for a PDF file, joined by line ends.
QByteArray inflatedStreams(const QString& pdf);

// What zbarimg read from each image file, in the order of the files; `type`, when given, gets the type of
// the last symbol read.
std::vector<QStringList> decodeEach(const QStringList& images, QString* type = nullptr);

} // namespace pdfprobe
