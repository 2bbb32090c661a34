// Fuzzes labelsheet's own PDF surface with hostile calls in any order: boxes, cursor and font sizes of any
// float bit pattern, any text, any font name, page breaks. A finished document reads back whole, with the
// pages the surface counted; the only error allowed is the surface's own printer error.
#include "frame/core/errors.h"
#include "frame/printing/pdf/pdf_printer.h"
#include "fuzz_support.h"
#include "pdf_structure.h"

#include <QBuffer>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void check(bool condition, const char* what, const QString& detail = {}) {
    fuzzRequire("pdf surface", condition, what, detail);
}

class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool empty() const { return at_ >= size_; }
    uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    uint32_t word() {
        uint32_t u = 0;
        for (int k = 0; k < 4; ++k)
            u = u << 8 | byte();
        return u;
    }
    float bits() {
        const uint32_t u = word();
        float f;
        std::memcpy(&f, &u, sizeof f);
        return f;
    }
    QString text(size_t length) {
        const size_t n = std::min(length, size_ - std::min(at_, size_));
        const QString s = QString::fromUtf8(reinterpret_cast<const char*>(data_ + at_), qsizetype(n));
        at_ += n;
        return s;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// Page sizes, whole and tiny, and the fonts a label may name: the programs' own, fallbacks, none known.
const QPageSize& pageSize(uint8_t pick) {
    static const QPageSize sizes[] = {
        QPageSize(QPageSize::A4), QPageSize(QPageSize::A6),
        QPageSize(QSizeF(10, 5), QPageSize::Millimeter, QString(), QPageSize::ExactMatch),
        QPageSize(QSizeF(1000, 1000), QPageSize::Millimeter, QString(), QPageSize::ExactMatch)};
    return sizes[pick % std::size(sizes)];
}
const QString kFontNames[] = {QStringLiteral("times new roman"),
                              QStringLiteral("Liberation Sans"),
                              QString(),
                              QStringLiteral("DejaVu Sans Mono"),
                              QStringLiteral("no such face"),
                              QStringLiteral("Droid Sans Fallback")};

// A coordinate that lands on a page more often than raw bits do.
float near(Input& in) {
    return float(int8_t(in.byte())) * 0.75f;
}

int32_t colour(Input& in) {
    switch (in.byte() % 4) {
    case 0:
        return kBlack;
    case 1:
        return kWhite;
    case 2:
        return 0x336699;
    default:
        return int32_t(in.word());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzApplication("pdf_surface_fuzz");
    if (size < 1)
        return 0;
    Input in(data, size);
    const uint8_t head = in.byte();
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    PdfPrinter printer(sink, pageSize(head), head & 4 ? 2 : 1, head & 8 ? 300 : 0);
    try {
        for (int calls = 0; !in.empty() && calls < 2000; ++calls) {
            switch (in.byte() % 12) {
            case 0: {
                const float x1 = in.bits(), y1 = in.bits(), x2 = in.bits(), y2 = in.bits();
                printer.Line(x1, y1, x2, y2, colour(in));
                break;
            }
            case 1: {
                const float x1 = near(in), y1 = near(in), x2 = near(in), y2 = near(in);
                printer.Line(x1, y1, x2, y2, colour(in));
                break;
            }
            case 2:
                printer.setCurrentX(in.bits());
                break;
            case 3:
                printer.setCurrentY(in.bits());
                break;
            case 4:
                printer.setCurrentX(near(in));
                printer.setCurrentY(near(in));
                break;
            case 5:
                printer.setFontSize(in.bits());
                break;
            case 6:
                printer.setFontSize(float(in.byte()) / 4);
                break;
            case 7:
                printer.setFontName(kFontNames[in.byte() % std::size(kFontNames)]);
                break;
            case 8:
            case 9:
                printer.Print(in.text(in.byte()));
                break;
            case 10:
                printer.NewPage();
                break;
            default: {
                const uint8_t hi = in.byte(), lo = in.byte();
                printer.setScaleMode(int16_t(uint16_t(hi << 8 | lo)));
                break;
            }
            }
        }
        printer.finish();
    } catch (const RuntimeError& e) {
        check(e.number() == RuntimeError::PrinterError, "an error other than the printer's:", e.message());
        printer.abort();
        return 0;
    }
    if (!printer.documentBegun()) {
        check(sink.data().isEmpty(), "a surface that drew nothing wrote bytes");
        return 0;
    }
    const std::optional<QString> problem = pdfcheck::problem(sink.data(), printer.pages());
    check(!problem, "the PDF does not read back:", problem.value_or(QString()));
    return 0;
}
