// The independent sheet check of bench/run.sh: every label of a labelsheet PDF against the standards and
// the grid. Bars are read from the content streams as a viewer places them and compared with the modules
// that ISO/IEC 15420 and 16388 give for each data line; words are read by pdftotext and compared with each
// label's text and where the labels' layout puts it. Nothing here comes from labelsheet's own code.
// Usage: sheet_check gtin13|code39 DATA FILE.pdf PER_ROW ROWS TOP LEFT HGAP VPITCH [LINE_THICKNESS]
// Prints one line; exit status 0 when every label is right.
#include "support/code39_standard.h"
#include "support/gtin13_standard.h"
#include "support/pdf_probe.h"

#include <QCoreApplication>
#include <QFile>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <tuple>

namespace {

struct Bar {
    int page;
    double x1, y1, x2, y2;
};

// Black runs of a module string at (x0, y0), `height(k)` mm tall.
void addBars(std::vector<Bar>& bars, int page, const QString& modules, double x0, double y0, double w,
             const std::function<double(int)>& height) {
    for (int k = 0; k < modules.size();) {
        if (modules[k] != u'1') {
            ++k;
            continue;
        }
        int end = k;
        while (end < modules.size() && modules[end] == u'1' && height(end) == height(k))
            ++end;
        bars.push_back({page, x0 + k * w, y0, x0 + end * w, y0 + height(k)});
        k = end;
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 10) {
        std::fprintf(
            stderr, "usage: sheet_check gtin13|code39 DATA FILE.pdf PER_ROW ROWS TOP LEFT HGAP VPITCH [W]\n");
        return 2;
    }
    const bool gtin = QByteArray(argv[1]) == "gtin13";
    const int perRow = std::atoi(argv[4]), rows = std::atoi(argv[5]);
    const double top = std::atof(argv[6]), left = std::atof(argv[7]), hgap = std::atof(argv[8]),
                 vpitch = std::atof(argv[9]), w = gtin ? 0.325 : (argc > 10 ? std::atof(argv[10]) : 0.325);
    QFile in(QString::fromLocal8Bit(argv[2]));
    if (!in.open(QIODevice::ReadOnly))
        return 2;
    const QString pdf = QString::fromLocal8Bit(argv[3]);

    // What the standards and the grid say: bars, and words with their left edge and top.
    std::vector<Bar> expected;
    struct Word {
        QString text;
        double x, top;
    };
    std::map<int, std::vector<Word>> expectedWords;
    int labels = 0;
    double x = left;
    while (!in.atEnd()) {
        QString line = QString::fromUtf8(in.readLine());
        while (line.endsWith(u'\n') || line.endsWith(u'\r'))
            line.chop(1);
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        const int cell = labels % (perRow * rows), page = labels / (perRow * rows) + 1;
        ++labels;
        const int row = cell / perRow, column = cell % perRow;
        if (column == 0)
            x = left;
        const double y0 = top + row * vpitch;
        if (gtin) {
            // Guards (modules 1-3, 46-50, 93-95) reach 2 mm below the digits' 10 mm; the digits stand 33,
            // 28 and 13 mm left of the symbol's end, their tops 1 mm above the guards' bottom.
            addBars(expected, page, gtin13standard::symbolModules(line), x, y0, w,
                    [](int k) { return (k < 3 || (k >= 45 && k < 50) || k >= 92) ? 12.0 : 10.0; });
            const double end = x + 95 * w;
            expectedWords[page].push_back({line.left(1), end - 33, y0 + 11});
            expectedWords[page].push_back({line.mid(1, 6), end - 28, y0 + 11});
            expectedWords[page].push_back({line.mid(7, 6), end - 13, y0 + 11});
            x += 95 * w + hgap;
        } else {
            // Start, characters, stop, each with its gap; blank blocks up to 14 characters; the text under
            // the bars' left end, 1 mm below them.
            using namespace code39standard;
            QString modules = expandAtTwoToOne(kStartStopElements) + u'0';
            const QString upper = line.toUpper();
            for (QChar c : upper)
                modules += expandAtTwoToOne(dataElements(c)) + u'0';
            modules += expandAtTwoToOne(kStartStopElements) + u'0';
            addBars(expected, page, modules, x, y0, w, [](int) { return 10.0; });
            expectedWords[page].push_back({upper, x, y0 + 11});
            x += std::max<qsizetype>(16, upper.size() + 2) * 13 * w + hgap;
        }
    }

    // What the PDF holds.
    std::vector<Bar> actual;
    int white = 0;
    for (const pdfprobe::FilledBox& b : pdfprobe::filledBoxes(pdf)) {
        if (b.grey > 0.5) {
            ++white; // white over bare paper changes nothing, but none is expected on these sheets
            continue;
        }
        actual.push_back({b.page, b.x1, b.y1, b.x2, b.y2});
    }
    auto order = [](const Bar& p, const Bar& q) {
        return std::tuple(p.page, std::round(p.y1 * 100), p.x1) <
               std::tuple(q.page, std::round(q.y1 * 100), q.x1);
    };
    std::sort(expected.begin(), expected.end(), order);
    std::sort(actual.begin(), actual.end(), order);
    long wrongBars = 0;
    if (actual.size() != expected.size()) {
        std::printf("sheet check: %zu bars, expected %zu\n", actual.size(), expected.size());
        return 1;
    }
    for (size_t i = 0; i < expected.size(); ++i) {
        const Bar &a = actual[i], &e = expected[i];
        if (a.page != e.page || std::abs(a.x1 - e.x1) > 0.01 || std::abs(a.x2 - e.x2) > 0.01 ||
            std::abs(a.y1 - e.y1) > 0.01 || std::abs(a.y2 - e.y2) > 0.01) {
            if (++wrongBars <= 5)
                std::printf("bar %zu on page %d: %.3f..%.3f x %.3f..%.3f, expected %.3f..%.3f x %.3f..%.3f\n",
                            i, a.page, a.x1, a.x2, a.y1, a.y2, e.x1, e.x2, e.y1, e.y2);
        }
    }

    // Words: each expected one found on its page, as typed, at its place (poppler's box top is the top of the
    // character cell).
    std::map<int, std::multimap<QString, pdfprobe::Word>> found;
    size_t wordCount = 0;
    for (const pdfprobe::Word& word : pdfprobe::words(pdf)) {
        found[word.page].emplace(word.text, word);
        ++wordCount;
    }
    long wrongWords = 0;
    size_t expectedCount = 0;
    for (const auto& [page, list] : expectedWords) {
        auto& onPage = found[page];
        for (const Word& e : list) {
            ++expectedCount;
            bool ok = false;
            auto [first, last] = onPage.equal_range(e.text);
            for (auto it = first; it != last; ++it)
                if (std::abs(it->second.xMinMm - e.x) < 0.1 && std::abs(it->second.yMinMm - e.top) < 0.1) {
                    onPage.erase(it);
                    ok = true;
                    break;
                }
            if (!ok && ++wrongWords <= 5)
                std::printf("text '%s' on page %d at %.2f,%.2f not found\n", e.text.toUtf8().constData(),
                            page, e.x, e.top);
        }
    }
    const bool good = !wrongBars && !wrongWords && !white && wordCount == expectedCount;
    std::printf(
        "sheet check: %d labels, %zu bars, %zu words; %ld wrong bars, %ld missing words, %zu extra words, "
        "%d white boxes: %s\n",
        labels, actual.size(), wordCount, wrongBars, wrongWords, wordCount - (expectedCount - wrongWords),
        white, good ? "ok" : "FAILED");
    return good ? 0 : 1;
}
