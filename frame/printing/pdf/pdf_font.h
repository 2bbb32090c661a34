// A font embedded in labelsheet's PDF: the face file that Qt's font engine uses, the glyphs drawn with it,
// and the subset font program with its width table and text mapping at the end of the document.
#pragma once

#include <QByteArray>
#include <QRawFont>
#include <QString>
#include <map>
#include <memory>
#include <vector>

class PdfFont {
public:
    ~PdfFont();
    PdfFont(const PdfFont&) = delete;
    PdfFont& operator=(const PdfFont&) = delete;

    // The TrueType file behind `raw`, found through fontconfig by family and style and checked against
    // `raw`'s glyphs for `probe`; null when no such file is found or it has no TrueType outlines.
    static std::unique_ptr<PdfFont> forRawFont(const QRawFont& raw, const QString& probe);

    // For a face of `raw`'s family that cannot be embedded (Type 1, CFF outlines): the first TrueType face
    // that fontconfig offers for that family and style which has a glyph for every one of `characters`. Its
    // file goes in `path` and `index` (the key of the face); false when no such face is installed.
    static bool findTrueTypeFace(const QRawFont& raw, const std::vector<char32_t>& characters, QString& path,
                                 int& index);
    // The TrueType face at `path`, `index`; null when it has no TrueType outlines or lacks one of
    // `characters`.
    static std::unique_ptr<PdfFont> forFile(const QString& path, int index,
                                            const std::vector<char32_t>& characters);
    // What the glyphs that shaping `text` in this face gives stand for: the characters of each glyph's
    // cluster, given to its first glyph in reading order (its others stand for none); added to `texts` for
    // glyphs it does not hold yet.
    void addClusterTexts(const QString& text, std::map<quint32, QString>& texts) const;
    // What tells face files apart: the file and the face's index in it.
    static QString fileKey(const QString& path, int index) { return path + u'\n' + QString::number(index); }
    const QString& fileKey() const { return fileKey_; }
    // The glyph the face's character map gives `c`, 0 for none.
    quint32 glyphFor(char32_t c) const;

    // Records a drawn glyph; `text` is what it stands for (the first text given for a glyph stays; glyph 0,
    // the face's mark for a missing character, stands for none). True when the glyph's text mapping gives
    // `text`, so that a reader extracts it as `text` (an empty text: the glyph adds nothing to what its
    // cluster's first glyph stands for).
    bool use(quint32 glyph, QStringView text);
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
    struct Loader;
    std::unique_ptr<Face> face_;
    QString fileKey_;
    std::map<quint32, QString> used_;
};
