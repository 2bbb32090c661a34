// A font embedded in labelsheet's PDF: the face file that Qt's font engine uses, the glyphs drawn with it,
// and the subset font program with its width table and text mapping at the end of the document.
#pragma once

#include <QByteArray>
#include <QRawFont>
#include <QString>
#include <map>
#include <memory>

class PdfFont {
public:
    ~PdfFont();
    PdfFont(const PdfFont&) = delete;
    PdfFont& operator=(const PdfFont&) = delete;

    // The TrueType file behind `raw`, found through fontconfig by family and style and checked against
    // `raw`'s glyphs for `probe`; null when no such file is found or it has no TrueType outlines.
    static std::unique_ptr<PdfFont> forRawFont(const QRawFont& raw, const QString& probe);

    // Records a drawn glyph; `text` is what it stands for (the first text given for a glyph stays).
    void use(quint32 glyph, QStringView text);
    bool used() const { return !used_.empty(); }
    // The glyph's advance in thousandths of an em, as the PDF's width table gives it.
    double advancePerMille(quint32 glyph) const;

    // The font's PDF objects, with numbers from `first` on: the Type 0 font (number `first`), its CID font,
    // descriptor, subset font program and text mapping; raises Printer error when subsetting fails.
    struct Objects {
        QByteArray type0, cidFont, descriptor, toUnicode, program;
        int programLength1 = 0; // the uncompressed font program's size
    };
    Objects objects(int first) const;
    static constexpr int kObjectCount = 5;

private:
    PdfFont() = default;
    struct Face;
    std::unique_ptr<Face> face_;
    std::map<quint32, QString> used_;
};
