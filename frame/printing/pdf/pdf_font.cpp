// A font embedded in labelsheet's PDF: the face file that Qt's font engine uses, the glyphs drawn with it,
// and the subset font program with its width table and text mapping at the end of the document.
#include "frame/printing/pdf/pdf_font.h"

#include "frame/core/errors.h"

#include <QFile>
#include <algorithm>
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

// A fontconfig pattern for `raw`'s family and style, substituted as fontconfig matches it; the caller
// destroys it.
FcPattern* familyPattern(const QRawFont& raw) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY,
                       reinterpret_cast<const FcChar8*>(raw.familyName().toUtf8().constData()));
    FcPatternAddString(pattern, FC_STYLE,
                       reinterpret_cast<const FcChar8*>(raw.styleName().toUtf8().constData()));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    return pattern;
}

// The file fontconfig gives for a family and style, with the face's index in it.
bool findFontFile(const QRawFont& raw, QString& path, int& index) {
    FcPattern* pattern = familyPattern(raw);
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

// A CMap's entries, at most 100 a block as the format asks.
QByteArray cmapBlocks(const std::vector<std::pair<QByteArray, QByteArray>>& entries, const char* kind) {
    QByteArray out;
    for (size_t i = 0; i < entries.size(); i += 100) {
        const size_t n = std::min<size_t>(100, entries.size() - i);
        out += QByteArray::number(qulonglong(n)) + " begin" + kind + "\n";
        for (size_t k = i; k < i + n; ++k)
            out += entries[k].first + entries[k].second + '\n';
        out += "end" + QByteArray(kind) + "\n";
    }
    return out;
}

// A CMap over the text codes' code space.
QByteArray cmapFile(const QByteArray& name, const QByteArray& systemInfo, int type, const QByteArray& body) {
    return "/CIDInit/ProcSet findresource begin\n12 dict begin\nbegincmap\n/CIDSystemInfo" + systemInfo +
           "def\n/CMapName/" + name + " def\n/CMapType " + QByteArray::number(type) + " def\n" +
           PdfTextCodes::codeSpace() + body + "endcmap\nCMapName currentdict/CMap defineresource pop\nend\nend\n";
}

// The first TrueType face that fontconfig offers for `raw`'s family and style with a glyph for every one of
// `characters`, in its order of preference: the face closest to the one Qt drew with.
bool findTrueTypeFace(const QRawFont& raw, const std::vector<char32_t>& characters, QString& path,
                      int& index) {
    FcCharSet* wanted = FcCharSetCreate();
    for (const char32_t c : characters)
        FcCharSetAddChar(wanted, c);
    FcPattern* pattern = familyPattern(raw);
    FcResult result;
    FcFontSet* set = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
    FcPatternDestroy(pattern);
    bool found = false;
    for (int k = 0; set && k < set->nfont && !found; ++k) {
        FcPattern* font = set->fonts[k];
        FcChar8* format = nullptr;
        FcCharSet* has = nullptr;
        FcChar8* file = nullptr;
        if (FcPatternGetString(font, FC_FONTFORMAT, 0, &format) != FcResultMatch ||
            qstrcmp(reinterpret_cast<const char*>(format), "TrueType") != 0 ||
            FcPatternGetCharSet(font, FC_CHARSET, 0, &has) != FcResultMatch ||
            !FcCharSetIsSubset(wanted, has) || FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch)
            continue;
        path = QString::fromUtf8(reinterpret_cast<const char*>(file));
        if (FcPatternGetInteger(font, FC_INDEX, 0, &index) != FcResultMatch)
            index = 0;
        found = true;
    }
    if (set)
        FcFontSetDestroy(set);
    FcCharSetDestroy(wanted);
    return found;
}

} // namespace

// Reading a face file, and what every embedded face needs from it.
struct PdfFont::Loader {
    static std::unique_ptr<PdfFont> make(std::unique_ptr<Face> face, const QRawFont& raw) {
        char name[128];
        unsigned size = sizeof name;
        if (hb_ot_name_get_utf8(face->face, HB_OT_NAME_ID_POSTSCRIPT_NAME, HB_LANGUAGE_INVALID, &size, name) >
            0)
            face->postScriptName = QByteArray(name);
        // A PDF name: printable characters other than delimiters.
        QByteArray cleaned;
        for (char c : face->postScriptName)
            if (c > 32 && c < 127 && !QByteArray("()<>[]{}/%#").contains(c))
                cleaned += c;
        face->postScriptName = cleaned.isEmpty() ? QByteArray("Font") : cleaned;
        auto font = std::unique_ptr<PdfFont>(new PdfFont);
        font->face_ = std::move(face);
        font->codes_ = std::make_shared<const PdfTextCodes>(raw);
        return font;
    }
    // The face at `path`, `index`, when it has TrueType outlines: only those go in as a CID font of type 2.
    static std::unique_ptr<Face> load(const QString& path, int index) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return nullptr;
        auto face = std::make_unique<Face>();
        face->file = f.readAll();
        face->blob = hb_blob_create(face->file.constData(), unsigned(face->file.size()),
                                    HB_MEMORY_MODE_READONLY, nullptr, nullptr);
        face->face = hb_face_create(face->blob, unsigned(index));
        face->upem = hb_face_get_upem(face->face);
        face->font = hb_font_create(face->face);
        hb_font_set_scale(face->font, int(face->upem), int(face->upem));
        if (table(face->face, "glyf").isEmpty() || table(face->face, "loca").isEmpty())
            return nullptr;
        return face;
    }
};

std::unique_ptr<PdfFont> PdfFont::forRawFont(const QRawFont& raw, const QString& probe) {
    QString path;
    int index = 0;
    if (!raw.isValid() || !findFontFile(raw, path, index))
        return nullptr;
    std::unique_ptr<Face> face = Loader::load(path, index);
    if (!face)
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
    return Loader::make(std::move(face), raw);
}

std::unique_ptr<PdfFont> PdfFont::standInFor(const QRawFont& raw, const QString& probe) {
    std::vector<char32_t> characters;
    for (const char32_t c : probe.toUcs4())
        characters.push_back(c);
    QString path;
    int index = 0;
    if (characters.empty() || !findTrueTypeFace(raw, characters, path, index))
        return nullptr;
    std::unique_ptr<Face> face = Loader::load(path, index);
    if (!face)
        return nullptr;
    for (const char32_t c : characters) {
        hb_codepoint_t glyph = 0;
        if (!hb_font_get_nominal_glyph(face->font, c, &glyph) || glyph == 0)
            return nullptr;
    }
    std::unique_ptr<PdfFont> font = Loader::make(std::move(face), raw);
    font->standIn_ = true;
    return font;
}

void PdfFont::learnClusters(const QString& text) {
    // A stand-in's glyphs are not the ones the layout shaped: its glyph numbers go by the characters.
    if (standIn_)
        return;
    std::map<quint32, QString>& texts = clusterTexts_;
    // Shaped a script at a time, as Qt's layout does; characters of no script of their own (spaces, marks)
    // go with the script before them.
    hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
    const qsizetype n = text.size();
    qsizetype start = 0;
    while (start < n) {
        hb_script_t script = HB_SCRIPT_COMMON;
        qsizetype end = start;
        while (end < n) {
            const qsizetype width =
                text[end].isHighSurrogate() && end + 1 < n && text[end + 1].isLowSurrogate() ? 2 : 1;
            const char32_t c =
                width == 2 ? QChar::surrogateToUcs4(text[end], text[end + 1]) : text[end].unicode();
            const hb_script_t s = hb_unicode_script(unicode, c);
            if (s != HB_SCRIPT_COMMON && s != HB_SCRIPT_INHERITED && s != HB_SCRIPT_UNKNOWN) {
                if (script == HB_SCRIPT_COMMON)
                    script = s;
                else if (s != script)
                    break;
            }
            end += width;
        }
        hb_buffer_t* buffer = hb_buffer_create();
        hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(text.utf16()), int(n), unsigned(start),
                            int(end - start));
        hb_buffer_set_script(buffer, script);
        hb_buffer_set_direction(buffer, hb_script_get_horizontal_direction(script) == HB_DIRECTION_RTL
                                            ? HB_DIRECTION_RTL
                                            : HB_DIRECTION_LTR);
        hb_buffer_guess_segment_properties(buffer);
        // Marks keep clusters of their own, so that each glyph stands for as few characters as it can.
        hb_buffer_set_cluster_level(buffer, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_CHARACTERS);
        hb_shape(face_->font, buffer, nullptr, 0);
        unsigned count = 0;
        const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
        // A cluster runs from its first character to the next cluster's. Its characters go to the glyph that
        // comes first in reading order (the last of the cluster in a right-to-left buffer); its other glyphs
        // stand for nothing more.
        std::vector<unsigned> starts;
        for (unsigned k = 0; k < count; ++k)
            starts.push_back(info[k].cluster);
        std::sort(starts.begin(), starts.end());
        starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
        std::vector<bool> given(starts.size());
        const bool backwards = hb_buffer_get_direction(buffer) == HB_DIRECTION_RTL;
        for (unsigned i = 0; i < count; ++i) {
            const unsigned k = backwards ? count - 1 - i : i;
            const size_t at =
                size_t(std::lower_bound(starts.begin(), starts.end(), info[k].cluster) - starts.begin());
            const unsigned to = at + 1 < starts.size() ? starts[at + 1] : unsigned(end);
            const quint32 glyph = info[k].codepoint;
            if (glyph == 0)
                continue;
            texts.emplace(glyph, given[at] ? QString() : text.mid(info[k].cluster, to - info[k].cluster));
            given[at] = true;
        }
        hb_buffer_destroy(buffer);
        start = end;
    }
}

void PdfFont::use(quint32 glyph, QStringView text) {
    if (used_.count(glyph))
        return;
    QString stands = text.toString();
    if (stands.isEmpty())
        if (const auto cluster = clusterTexts_.find(glyph); cluster != clusterTexts_.end())
            stands = cluster->second;
    if (standIn_) {
        // The stand-in's own glyph for the one character the glyph stands for.
        const QList<uint> characters = stands.toUcs4();
        hb_codepoint_t drawn = 0;
        if (characters.size() != 1 || !hb_font_get_nominal_glyph(face_->font, characters[0], &drawn))
            drawn = 0;
        drawnAs_[glyph] = drawn;
        if (drawn == 0)
            stands.clear();
    }
    used_.emplace(glyph, glyph == 0 ? QString() : stands);
}

bool PdfFont::hasText(quint32 glyph) const {
    const auto found = used_.find(glyph);
    if (found == used_.end() || glyph == 0)
        return false;
    if (!found->second.isEmpty())
        return true;
    // A cluster's other glyph: its text is with the cluster's first.
    const auto cluster = clusterTexts_.find(glyph);
    return !standIn_ && cluster != clusterTexts_.end() && cluster->second.isEmpty();
}

double PdfFont::advancePerMille(quint32 glyph) const {
    if (standIn_) {
        const auto drawn = drawnAs_.find(glyph);
        glyph = drawn == drawnAs_.end() ? 0 : drawn->second;
    }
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
    // A stand-in keeps its own glyphs for those of the content.
    if (standIn_)
        for (const auto& [glyph, drawn] : drawnAs_)
            hb_set_add(glyphs, drawn);
    else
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
                     n3 = QByteArray::number(first + 3), n4 = QByteArray::number(first + 4),
                     n5 = QByteArray::number(first + 5);
    out.type0 = "<</Type/Font/Subtype/Type0/BaseFont/" + baseFont + "/Encoding " + n5 + " 0 R/DescendantFonts[" +
                n1 + " 0 R]/ToUnicode " + n4 + " 0 R>>";
    out.cidFont = "<</Type/Font/Subtype/CIDFontType2/BaseFont/" + baseFont +
                  "/CIDSystemInfo<</Registry(Adobe)/Ordering(Identity)/Supplement 0>>/FontDescriptor " + n2 +
                  " 0 R/W" + widths + "/CIDToGIDMap" +
                  (standIn_ ? ' ' + QByteArray::number(first + 6) + " 0 R>>" : QByteArray("/Identity>>"));
    // Two bytes a glyph number of the content, from 0 to the highest used: the stand-in's glyph for it.
    if (standIn_) {
        const quint32 last = drawnAs_.empty() ? 0 : drawnAs_.rbegin()->first;
        out.cidToGid = QByteArray(qsizetype(last + 1) * 2, '\0');
        for (const auto& [glyph, drawn] : drawnAs_) {
            out.cidToGid[qsizetype(glyph) * 2] = char(drawn >> 8);
            out.cidToGid[qsizetype(glyph) * 2 + 1] = char(drawn & 0xFF);
        }
    }
    out.descriptor = "<</Type/FontDescriptor/FontName/" + baseFont + "/Flags " + QByteArray::number(flags) +
                     "/FontBBox" + bbox + "/ItalicAngle " + number(italicAngle) + "/Ascent " +
                     number(ascent) + "/Descent " + number(descent) + "/CapHeight " + number(capHeight) +
                     "/StemV 80/FontFile2 " + n3 + " 0 R>>";

    const QByteArray identity = "<</Registry(Adobe)/Ordering(Identity)/Supplement 0>>";
    const QByteArray codesName = tag + "-Codes";
    std::vector<std::pair<QByteArray, QByteArray>> cids, texts;
    for (const auto& [glyph, text] : used_) {
        if (glyph > 0xFFFF)
            continue;
        const QByteArray code = codes_->hex(uint16_t(glyph));
        cids.emplace_back(code, ' ' + QByteArray::number(glyph));
        if (!text.isEmpty() && glyph != 0)
            texts.emplace_back(code, '<' + utf16Hex(text) + '>');
    }
    // Both maps name only the glyphs used.
    out.encoding = cmapFile(codesName, identity, 1, cmapBlocks(cids, "cidchar"));
    out.encodingEntries = "/Type/CMap/CMapName/" + codesName + "/CIDSystemInfo" + identity;
    out.toUnicode = cmapFile("Adobe-Identity-UCS", "<</Registry(Adobe)/Ordering(UCS)/Supplement 0>>", 2,
                             cmapBlocks(texts, "bfchar"));
    return out;
}
