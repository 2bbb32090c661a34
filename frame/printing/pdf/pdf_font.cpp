// A font embedded in labelsheet's PDF: the face file that Qt's font engine uses, the glyphs drawn with it,
// and the subset font program with its width table and text mapping at the end of the document.
#include "frame/printing/pdf/pdf_font.h"

#include "frame/core/errors.h"

#include <QFile>
#include <cmath>
#include <fontconfig/fontconfig.h>
#include <hb-ot.h>
#include <hb-subset.h>
#include <hb.h>

struct PdfFont::Face {
    QByteArray file;
    hb_blob_t* blob = nullptr;
    hb_face_t* face = nullptr;
    hb_font_t* font = nullptr; // scaled to font units
    unsigned upem = 1000;
    QByteArray postScriptName;
    ~Face() {
        hb_font_destroy(font);
        hb_face_destroy(face);
        hb_blob_destroy(blob);
    }
};

PdfFont::~PdfFont() = default;

namespace {

// The file fontconfig gives for a family and style, with the face's index in it.
bool findFontFile(const QRawFont& raw, QString& path, int& index) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY,
                       reinterpret_cast<const FcChar8*>(raw.familyName().toUtf8().constData()));
    FcPatternAddString(pattern, FC_STYLE,
                       reinterpret_cast<const FcChar8*>(raw.styleName().toUtf8().constData()));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match)
        return false;
    FcChar8* file = nullptr;
    bool found = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch;
    if (found) {
        path = QString::fromUtf8(reinterpret_cast<const char*>(file));
        if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch)
            index = 0;
    }
    FcPatternDestroy(match);
    return found;
}

uint16_t be16(const QByteArray& t, int at) {
    return at + 2 <= t.size() ? uint16_t(uint8_t(t[at]) << 8 | uint8_t(t[at + 1])) : 0;
}
int16_t be16s(const QByteArray& t, int at) {
    return int16_t(be16(t, at));
}

QByteArray table(hb_face_t* face, const char tag[4]) {
    hb_blob_t* blob = hb_face_reference_table(face, HB_TAG(tag[0], tag[1], tag[2], tag[3]));
    unsigned length = 0;
    const char* data = hb_blob_get_data(blob, &length);
    QByteArray out(data, qsizetype(length));
    hb_blob_destroy(blob);
    return out;
}

// Numbers in the PDF's font dictionaries: at most three decimals, no trailing zeros.
QByteArray number(double v) {
    QByteArray s = QByteArray::number(std::round(v * 1000) / 1000, 'f', 3);
    while (s.endsWith('0'))
        s.chop(1);
    if (s.endsWith('.'))
        s.chop(1);
    return s == "-0" ? QByteArray("0") : s;
}

// UTF-16BE in hexadecimal, as a ToUnicode map writes a text.
QByteArray utf16Hex(QStringView text) {
    QByteArray out;
    for (QChar c : text)
        out += QByteArray::number(c.unicode() | 0x10000, 16).mid(1).toUpper();
    return out;
}

} // namespace

std::unique_ptr<PdfFont> PdfFont::forRawFont(const QRawFont& raw, const QString& probe) {
    QString path;
    int index = 0;
    if (!raw.isValid() || !findFontFile(raw, path, index))
        return nullptr;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return nullptr;
    auto face = std::make_unique<Face>();
    face->file = f.readAll();
    face->blob = hb_blob_create(face->file.constData(), unsigned(face->file.size()), HB_MEMORY_MODE_READONLY,
                                nullptr, nullptr);
    face->face = hb_face_create(face->blob, unsigned(index));
    face->upem = hb_face_get_upem(face->face);
    face->font = hb_font_create(face->face);
    hb_font_set_scale(face->font, int(face->upem), int(face->upem));
    // Only TrueType outlines go in as a CID font of type 2.
    if (table(face->face, "glyf").isEmpty() || table(face->face, "loca").isEmpty())
        return nullptr;
    // The same face as Qt's: the same glyphs for the characters of the probe.
    const QList<quint32> expected = raw.glyphIndexesForString(probe);
    qsizetype k = 0;
    for (const char32_t c : probe.toUcs4()) {
        hb_codepoint_t glyph = 0;
        hb_font_get_nominal_glyph(face->font, c, &glyph);
        if (k >= expected.size() || expected[k++] != glyph)
            return nullptr;
    }
    char name[128];
    unsigned size = sizeof name;
    if (hb_ot_name_get_utf8(face->face, HB_OT_NAME_ID_POSTSCRIPT_NAME, HB_LANGUAGE_INVALID, &size, name) > 0)
        face->postScriptName = QByteArray(name);
    // A PDF name: printable characters other than delimiters.
    QByteArray cleaned;
    for (char c : face->postScriptName)
        if (c > 32 && c < 127 && !QByteArray("()<>[]{}/%#").contains(c))
            cleaned += c;
    face->postScriptName = cleaned.isEmpty() ? QByteArray("Font") : cleaned;
    auto font = std::unique_ptr<PdfFont>(new PdfFont);
    font->face_ = std::move(face);
    return font;
}

void PdfFont::use(quint32 glyph, QStringView text) {
    if (used_.find(glyph) == used_.end())
        used_.emplace(glyph, text.toString());
}

double PdfFont::advancePerMille(quint32 glyph) const {
    return hb_font_get_glyph_h_advance(face_->font, glyph) * 1000.0 / face_->upem;
}

PdfFont::Objects PdfFont::objects(int first) const {
    const Face& f = *face_;
    Objects out;
    // The subset keeps the glyph numbers, so the content's codes (the glyph numbers) stay valid.
    hb_subset_input_t* input = hb_subset_input_create_or_fail();
    if (!input)
        throw RuntimeError::printer(QStringLiteral("not enough memory to embed the font"));
    hb_set_t* glyphs = hb_subset_input_glyph_set(input);
    for (const auto& [glyph, text] : used_)
        hb_set_add(glyphs, glyph);
    hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_RETAIN_GIDS);
    // Shaping tables are of no use in a PDF: the glyphs are already chosen.
    hb_set_t* drop = hb_subset_input_set(input, HB_SUBSET_SETS_DROP_TABLE_TAG);
    for (const char* tag : {"GSUB", "GPOS", "GDEF", "kern", "DSIG", "JSTF", "morx", "kerx"})
        hb_set_add(drop, HB_TAG(tag[0], tag[1], tag[2], tag[3]));
    hb_face_t* subset = hb_subset_or_fail(f.face, input);
    hb_subset_input_destroy(input);
    if (!subset)
        throw RuntimeError::printer(QStringLiteral("cannot embed a subset of the font %1")
                                        .arg(QString::fromLatin1(f.postScriptName)));
    hb_blob_t* blob = hb_face_reference_blob(subset);
    unsigned length = 0;
    const char* data = hb_blob_get_data(blob, &length);
    out.program = QByteArray(data, qsizetype(length));
    out.programLength1 = int(length);
    hb_blob_destroy(blob);
    hb_face_destroy(subset);
    if (out.program.isEmpty())
        throw RuntimeError::printer(QStringLiteral("cannot embed a subset of the font %1")
                                        .arg(QString::fromLatin1(f.postScriptName)));

    // A subset's name starts with six capitals that depend only on what it holds.
    uint32_t hash = 2166136261u;
    for (const auto& [glyph, text] : used_)
        for (int shift = 0; shift < 32; shift += 8)
            hash = (hash ^ ((glyph >> shift) & 0xFF)) * 16777619u;
    QByteArray tag;
    for (int k = 0; k < 6; ++k, hash /= 26)
        tag += char('A' + hash % 26);
    const QByteArray baseFont = tag + '+' + f.postScriptName;

    const QByteArray head = table(f.face, "head"), hhea = table(f.face, "hhea"), os2 = table(f.face, "OS/2"),
                     post = table(f.face, "post");
    const double scale = 1000.0 / f.upem;
    const double ascent = be16s(hhea, 4) * scale, descent = be16s(hhea, 6) * scale;
    const double capHeight = be16(os2, 0) >= 2 ? be16s(os2, 88) * scale : ascent;
    const double italicAngle = be16s(post, 4) + be16(post, 6) / 65536.0;
    const int macStyle = be16(head, 44);
    const QByteArray bbox = "[" + number(be16s(head, 36) * scale) + ' ' + number(be16s(head, 38) * scale) +
                            ' ' + number(be16s(head, 40) * scale) + ' ' + number(be16s(head, 42) * scale) +
                            "]";
    // Symbolic (4): the glyphs are named by the font, not by a standard encoding; italic (64) from head.
    const int flags = 4 | ((macStyle & 2) ? 64 : 0);

    QByteArray widths = "[";
    for (const auto& [glyph, text] : used_)
        widths += QByteArray::number(glyph) + '[' + number(advancePerMille(glyph)) + ']';
    widths += ']';

    const QByteArray n1 = QByteArray::number(first + 1), n2 = QByteArray::number(first + 2),
                     n3 = QByteArray::number(first + 3), n4 = QByteArray::number(first + 4);
    out.type0 = "<</Type/Font/Subtype/Type0/BaseFont/" + baseFont + "/Encoding/Identity-H/DescendantFonts[" +
                n1 + " 0 R]/ToUnicode " + n4 + " 0 R>>";
    out.cidFont = "<</Type/Font/Subtype/CIDFontType2/BaseFont/" + baseFont +
                  "/CIDSystemInfo<</Registry(Adobe)/Ordering(Identity)/Supplement 0>>/FontDescriptor " + n2 +
                  " 0 R/W" + widths + "/CIDToGIDMap/Identity>>";
    out.descriptor = "<</Type/FontDescriptor/FontName/" + baseFont + "/Flags " + QByteArray::number(flags) +
                     "/FontBBox" + bbox + "/ItalicAngle " + number(italicAngle) + "/Ascent " +
                     number(ascent) + "/Descent " + number(descent) + "/CapHeight " + number(capHeight) +
                     "/StemV 80/FontFile2 " + n3 + " 0 R>>";

    QByteArray cmap = "/CIDInit/ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                      "/CIDSystemInfo<</Registry(Adobe)/Ordering(UCS)/Supplement 0>>def\n"
                      "/CMapName/Adobe-Identity-UCS def\n/CMapType 2 def\n"
                      "1 begincodespacerange\n<0000><FFFF>\nendcodespacerange\n";
    // At most 100 entries a block, as the CMap format asks.
    std::vector<std::pair<quint32, QString>> mapped;
    for (const auto& [glyph, text] : used_)
        if (!text.isEmpty() && glyph <= 0xFFFF)
            mapped.emplace_back(glyph, text);
    for (size_t i = 0; i < mapped.size(); i += 100) {
        const size_t n = std::min<size_t>(100, mapped.size() - i);
        cmap += QByteArray::number(qulonglong(n)) + " beginbfchar\n";
        for (size_t k = i; k < i + n; ++k)
            cmap += '<' + QByteArray::number(mapped[k].first | 0x10000, 16).mid(1).toUpper() + "><" +
                    utf16Hex(mapped[k].second) + ">\n";
        cmap += "endbfchar\n";
    }
    cmap += "endcmap\nCMapName currentdict/CMap defineresource pop\nend\nend\n";
    out.toUnicode = cmap;
    return out;
}
