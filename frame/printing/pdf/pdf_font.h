// A font embedded in labelsheet's PDF: the face file that Qt's font engine uses, the glyphs drawn with it,
// and the subset font program with its width table and text mapping at the end of the document.
#pragma once

#include "frame/printing/pdf/pdf_text_codes.h"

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
    // that fontconfig offers for that family and style with a glyph for every character of `probe`. The
    // content keeps the glyph numbers of `raw`, each drawn with this face's glyph for the character it stands
    // for (a glyph of no character, or of one this face lacks: the missing-character glyph). Null when no
    // installed face has them all.
    static std::unique_ptr<PdfFont> standInFor(const QRawFont& raw, const QString& probe);

    // Learns what the glyphs that shaping `text` in this face gives stand for: the characters of each glyph's
    // cluster, given to its first glyph in reading order (its others add nothing to them). Glyphs then drawn
    // with no text of their own take that.
    void learnClusters(const QString& text);

    // Records a drawn glyph; `text` is what it stands for (the first text given for a glyph stays; glyph 0,
    // the face's mark for a missing character, stands for none).
    void use(quint32 glyph, QStringView text);
    bool used() const { return !used_.empty(); }
    // False when the glyph, as used, maps to no text: a reader would extract nothing for it.
    bool hasText(quint32 glyph) const;
    // The glyph's advance in thousandths of an em, as the PDF's width table gives it.
    double advancePerMille(quint32 glyph) const;

    // The codes its glyphs have in the content; they never change, so any thread may read them.
    std::shared_ptr<const PdfTextCodes> codes() const { return codes_; }

    // The font's PDF objects, with numbers from `first` on: the Type 0 font (number `first`), its CID font,
    // descriptor, subset font program, text mapping and the map of its codes to glyph numbers; raises
    // Printer error when subsetting fails.
    struct Objects {
        QByteArray type0, cidFont, descriptor, toUnicode, program;
        QByteArray encoding, encodingEntries; // the code map and its stream dictionary's entries
        QByteArray cidToGid;    // for a stand-in face: its glyph for each glyph number of the content
        int programLength1 = 0; // the uncompressed font program's size
    };
    Objects objects(int first) const;
    // The objects' count: six, seven with the stand-in's glyph map.
    int objectCount() const { return standIn_ ? 7 : 6; }

private:
    PdfFont() = default;
    struct Face;
    struct Loader;
    std::unique_ptr<Face> face_;
    std::shared_ptr<const PdfTextCodes> codes_;
    std::map<quint32, QString> used_;
    std::map<quint32, QString> clusterTexts_; // an empty text: a cluster's other glyph
    bool standIn_ = false;
    std::map<quint32, quint32> drawnAs_; // a stand-in's glyph for each glyph number of the content
};
