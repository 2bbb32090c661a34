// A PDF read back as a reader would, for the fuzz targets of labelsheet's own writer: header, every object
// at the offset its cross-reference entry gives, the trailer, the page tree, each stream's /Length, every
// stream inflated, and the content streams' operators with their operands.
#pragma once

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>
#include <zlib.h>

namespace pdfcheck {

struct Value {
    enum Kind { Number, Name, String, HexString, Array, Dict, Ref, Keyword } kind = Keyword;
    double number = 0;
    bool integer = false;
    QByteArray text; // a name without its slash, a string's bytes, a keyword
    std::vector<Value> items;
    std::map<QByteArray, Value> dict;
    int ref = 0;

    const Value* get(const char* key) const {
        const auto it = dict.find(QByteArray(key));
        return it == dict.end() ? nullptr : &it->second;
    }
    bool isName(const char* name) const { return kind == Name && text == name; }
};

struct Problem {
    QString what;
};

class Reader {
public:
    Reader(const QByteArray& bytes, qsizetype at) : b_(bytes), at_(at) {}
    qsizetype at() const { return at_; }
    void seek(qsizetype at) { at_ = at; }

    static bool white(char c) {
        return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == 0;
    }
    static bool delimiter(char c) {
        return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' ||
               c == '/' || c == '%';
    }

    void skipWhite() {
        while (at_ < b_.size()) {
            if (white(b_[at_])) {
                ++at_;
            } else if (b_[at_] == '%') {
                while (at_ < b_.size() && b_[at_] != '\n' && b_[at_] != '\r')
                    ++at_;
            } else {
                return;
            }
        }
    }
    bool atEnd() {
        skipWhite();
        return at_ >= b_.size();
    }

    // One token; "<<", ">>", "[", "]" come back as keywords.
    Value token() {
        skipWhite();
        if (at_ >= b_.size())
            throw Problem{QStringLiteral("unexpected end at %1").arg(at_)};
        const char c = b_[at_];
        Value v;
        if (c == '/') {
            ++at_;
            const qsizetype start = at_;
            while (at_ < b_.size() && !white(b_[at_]) && !delimiter(b_[at_]))
                ++at_;
            v.kind = Value::Name;
            v.text = b_.mid(start, at_ - start);
            return v;
        }
        if (c == '(') {
            ++at_;
            int depth = 1;
            v.kind = Value::String;
            while (at_ < b_.size()) {
                const char d = b_[at_++];
                if (d == '\\') {
                    if (at_ >= b_.size())
                        break;
                    v.text += b_[at_++];
                    continue;
                }
                if (d == '(')
                    ++depth;
                if (d == ')' && --depth == 0)
                    return v;
                v.text += d;
            }
            throw Problem{QStringLiteral("unterminated string")};
        }
        if (c == '<' && at_ + 1 < b_.size() && b_[at_ + 1] == '<') {
            at_ += 2;
            v.text = "<<";
            return v;
        }
        if (c == '>' && at_ + 1 < b_.size() && b_[at_ + 1] == '>') {
            at_ += 2;
            v.text = ">>";
            return v;
        }
        if (c == '<') {
            ++at_;
            v.kind = Value::HexString;
            while (at_ < b_.size() && b_[at_] != '>') {
                const char h = b_[at_++];
                if (white(h))
                    continue;
                if (!std::isxdigit(static_cast<unsigned char>(h)))
                    throw Problem{QStringLiteral("a hex string holds '%1'").arg(QChar(h))};
                v.text += h;
            }
            if (at_ >= b_.size())
                throw Problem{QStringLiteral("unterminated hex string")};
            ++at_;
            return v;
        }
        if (c == '[' || c == ']' || c == '{' || c == '}') {
            ++at_;
            v.text = QByteArray(1, c);
            return v;
        }
        if (c == ')' || c == '>')
            throw Problem{QStringLiteral("stray '%1' at %2").arg(QChar(c)).arg(at_)};
        const qsizetype start = at_;
        while (at_ < b_.size() && !white(b_[at_]) && !delimiter(b_[at_]))
            ++at_;
        v.text = b_.mid(start, at_ - start);
        if (numberSyntax(v.text)) {
            v.kind = Value::Number;
            v.number = v.text.toDouble();
            v.integer = !v.text.contains('.');
        }
        return v;
    }

    // PDF's number syntax: digits with at most one period, an optional sign; no exponent, no "nan".
    static bool numberSyntax(const QByteArray& t) {
        qsizetype k = 0, digits = 0, periods = 0;
        if (k < t.size() && (t[k] == '+' || t[k] == '-'))
            ++k;
        for (; k < t.size(); ++k) {
            if (t[k] >= '0' && t[k] <= '9')
                ++digits;
            else if (t[k] == '.')
                ++periods;
            else
                return false;
        }
        return digits > 0 && periods <= 1;
    }

    // A whole value: numbers, names, strings, arrays, dictionaries, and "n g R" references.
    Value value(int depth = 0) {
        if (depth > 64)
            throw Problem{QStringLiteral("values nested too deep")};
        Value v = token();
        if (v.kind == Value::Keyword && v.text == "[") {
            Value a;
            a.kind = Value::Array;
            for (;;) {
                skipWhite();
                if (at_ < b_.size() && b_[at_] == ']') {
                    ++at_;
                    return a;
                }
                a.items.push_back(value(depth + 1));
            }
        }
        if (v.kind == Value::Keyword && v.text == "<<") {
            Value d;
            d.kind = Value::Dict;
            for (;;) {
                Value key = token();
                if (key.kind == Value::Keyword && key.text == ">>")
                    return d;
                if (key.kind != Value::Name)
                    throw Problem{QStringLiteral("a dictionary key is not a name: %1").arg(key.text)};
                if (d.dict.count(key.text))
                    throw Problem{QStringLiteral("the key /%1 twice in one dictionary").arg(key.text)};
                d.dict[key.text] = value(depth + 1);
            }
        }
        if (v.kind == Value::Keyword && (v.text == "]" || v.text == ">>"))
            throw Problem{QStringLiteral("stray '%1'").arg(v.text)};
        if (v.kind == Value::Number && v.integer && v.number >= 0) {
            // Maybe "n g R".
            const qsizetype back = at_;
            Value g = token();
            if (g.kind == Value::Number && g.integer && g.number >= 0) {
                const qsizetype back2 = at_;
                skipWhite();
                if (at_ < b_.size() && b_[at_] == 'R' &&
                    (at_ + 1 == b_.size() || white(b_[at_ + 1]) || delimiter(b_[at_ + 1]))) {
                    ++at_;
                    Value r;
                    r.kind = Value::Ref;
                    r.ref = int(v.number);
                    return r;
                }
                at_ = back2;
            }
            at_ = back;
        }
        return v;
    }

private:
    const QByteArray& b_;
    qsizetype at_;
};

inline QByteArray inflate(const QByteArray& in, const QString& what) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        throw Problem{QStringLiteral("zlib")};
    QByteArray out;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
    z.avail_in = uInt(in.size());
    char buffer[65536];
    int rc = Z_OK;
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        rc = ::inflate(&z, Z_NO_FLUSH);
        out.append(buffer, qsizetype(sizeof buffer - z.avail_out));
        if (rc == Z_BUF_ERROR && z.avail_in == 0)
            break;
        if (out.size() > (qsizetype(1) << 30))
            break;
    }
    const uInt left = z.avail_in;
    inflateEnd(&z);
    if (rc != Z_STREAM_END)
        throw Problem{QStringLiteral("%1 does not inflate (zlib %2)").arg(what).arg(rc)};
    if (left != 0)
        throw Problem{QStringLiteral("%1 has %2 bytes after its compressed data").arg(what).arg(left)};
    return out;
}

struct Object {
    Value value;
    bool isStream = false;
    QByteArray data; // a stream's bytes as stored
};

// Operand counts of the content stream operators, -1 where they vary.
inline int operandCount(const QByteArray& op) {
    static const std::map<QByteArray, int> counts = {
        {"b", 0},  {"B", 0},   {"b*", 0},  {"B*", 0},   {"BDC", 2},  {"BMC", 1}, {"BT", 0},  {"c", 6},
        {"cm", 6}, {"CS", 1},  {"cs", 1},  {"d", 2},    {"Do", 1},   {"DP", 2},  {"EMC", 0}, {"ET", 0},
        {"f", 0},  {"F", 0},   {"f*", 0},  {"G", 1},    {"g", 1},    {"gs", 1},  {"h", 0},   {"i", 1},
        {"j", 1},  {"J", 1},   {"K", 4},   {"k", 4},    {"l", 2},    {"m", 2},   {"M", 1},   {"MP", 1},
        {"n", 0},  {"q", 0},   {"Q", 0},   {"re", 4},   {"RG", 3},   {"rg", 3},  {"ri", 1},  {"s", 0},
        {"S", 0},  {"SC", -1}, {"sc", -1}, {"SCN", -1}, {"scn", -1}, {"sh", 1},  {"T*", 0},  {"Tc", 1},
        {"Td", 2}, {"TD", 2},  {"Tf", 2},  {"Tj", 1},   {"TJ", 1},   {"TL", 1},  {"Tm", 6},  {"Tr", 1},
        {"Ts", 1}, {"Tw", 1},  {"Tz", 1},  {"v", 4},    {"w", 1},    {"W", 0},   {"W*", 0},  {"y", 4}};
    const auto it = counts.find(op);
    return it == counts.end() ? -2 : it->second;
}

inline void checkContent(const QByteArray& content, const std::set<QByteArray>& fonts,
                         const std::set<QByteArray>& type3, int page) {
    const QString where = QStringLiteral("page %1's content").arg(page);
    Reader r(content, 0);
    std::vector<Value> operands;
    int saved = 0, marked = 0;
    bool inText = false, fontSet = false, type3Font = false;
    while (!r.atEnd()) {
        Value v = r.value();
        if (v.kind != Value::Keyword) {
            operands.push_back(std::move(v));
            if (operands.size() > 64)
                throw Problem{where + QStringLiteral(": operands without an operator")};
            continue;
        }
        const QByteArray& op = v.text;
        const int count = operandCount(op);
        if (count == -2)
            throw Problem{where + QStringLiteral(": '%1' is no operator").arg(QString::fromLatin1(op))};
        if (count >= 0 && int(operands.size()) != count)
            throw Problem{where + QStringLiteral(": '%1' with %2 operands").arg(op).arg(operands.size())};
        const bool numeric = op == "re" || op == "cm" || op == "g" || op == "rg" || op == "Td" ||
                             op == "Tm" || op == "m" || op == "l" || op == "c" || op == "w";
        for (const Value& o : operands)
            if (numeric && o.kind != Value::Number)
                throw Problem{where +
                              QStringLiteral(": '%1' with an operand that is no number: %2").arg(op, o.text)};
        if (op == "g" || op == "rg")
            for (const Value& o : operands)
                if (o.number < 0 || o.number > 1)
                    throw Problem{where + QStringLiteral(": a colour outside 0..1")};
        if (op == "q") {
            ++saved;
        } else if (op == "Q") {
            if (--saved < 0)
                throw Problem{where + QStringLiteral(": Q without q")};
        } else if (op == "BT") {
            if (inText)
                throw Problem{where + QStringLiteral(": BT inside a text object")};
            inText = true;
        } else if (op == "ET") {
            if (!inText)
                throw Problem{where + QStringLiteral(": ET outside a text object")};
            inText = false;
        } else if (op == "BDC" || op == "BMC") {
            ++marked;
        } else if (op == "EMC") {
            if (--marked < 0)
                throw Problem{where + QStringLiteral(": EMC without BDC")};
        } else if (op == "Tf") {
            if (operands[0].kind != Value::Name || !fonts.count(operands[0].text))
                throw Problem{where + QStringLiteral(": Tf names no font of the resources")};
            if (operands[1].kind != Value::Number)
                throw Problem{where + QStringLiteral(": Tf without a size")};
            fontSet = true;
            type3Font = type3.count(operands[0].text) > 0;
        } else if (op == "Tj" || op == "TJ") {
            if (!inText || !fontSet)
                throw Problem{where + QStringLiteral(": text shown outside BT or before Tf")};
            std::vector<Value> shown = op == "Tj" ? operands : operands[0].items;
            if (op == "TJ" && operands[0].kind != Value::Array)
                throw Problem{where + QStringLiteral(": TJ without an array")};
            for (const Value& s : shown) {
                if (s.kind == Value::Number)
                    continue;
                // A bar font's codes are one byte, in literal strings; a text font's are one byte (1 to
                // 0x7F) or three (a zero and the glyph's number), and a string holds whole codes.
                if (type3Font) {
                    if (s.kind != Value::String)
                        throw Problem{where + QStringLiteral(": a bar glyph string not literal")};
                } else if (s.kind != Value::String && s.kind != Value::HexString) {
                    throw Problem{where + QStringLiteral(": a glyph string that is no string")};
                } else {
                    const QByteArray bytes =
                        s.kind == Value::HexString ? QByteArray::fromHex(s.text) : s.text;
                    for (qsizetype k = 0; k < bytes.size();) {
                        const auto b = static_cast<unsigned char>(bytes[k]);
                        if (b >= 0x80)
                            throw Problem{where + QStringLiteral(": a glyph code outside the code space")};
                        k += b == 0 ? 3 : 1;
                        if (k > bytes.size())
                            throw Problem{where + QStringLiteral(": a glyph string ends inside a code")};
                    }
                }
            }
        } else if ((op == "Td" || op == "Tm") && !inText) {
            throw Problem{where + QStringLiteral(": %1 outside a text object").arg(op)};
        }
        operands.clear();
    }
    if (!operands.empty())
        throw Problem{where + QStringLiteral(": operands at the end")};
    if (saved != 0 || inText || marked != 0)
        throw Problem{where + QStringLiteral(": unbalanced q/Q, BT/ET or BDC/EMC")};
}

// The first problem found, or nothing for a sound file; `pages` is the page count it must have.
inline std::optional<QString> problem(const QByteArray& pdf, int64_t pages) {
    try {
        if (!pdf.startsWith("%PDF-1."))
            throw Problem{QStringLiteral("no header")};
        if (!pdf.endsWith("%%EOF\n"))
            throw Problem{QStringLiteral("no end-of-file marker")};
        const qsizetype sx = pdf.lastIndexOf("startxref");
        if (sx < 0)
            throw Problem{QStringLiteral("no startxref")};
        Reader tail(pdf, sx + 9);
        const Value xrefAt = tail.token();
        if (xrefAt.kind != Value::Number || !xrefAt.integer || xrefAt.number < 0 ||
            xrefAt.number >= double(pdf.size()))
            throw Problem{QStringLiteral("startxref is no offset in the file")};
        const qsizetype xref = qsizetype(xrefAt.number);

        // An object written in the file at `at`: "k 0 obj", its value, a stream's bytes, "endobj".
        std::vector<std::pair<qsizetype, qsizetype>> spans;
        auto direct = [&](int k, qsizetype at, Object& object) {
            if (at < 15 || at >= pdf.size())
                throw Problem{QStringLiteral("object %1's offset is outside the body").arg(k)};
            Reader o(pdf, at);
            const Value num = o.token(), gen = o.token(), obj = o.token();
            if (num.kind != Value::Number || num.number != k || gen.number != 0 || obj.text != "obj")
                throw Problem{QStringLiteral("object %1's entry points at something else").arg(k)};
            object.value = o.value();
            Value end = o.token();
            if (end.text == "stream") {
                qsizetype s = o.at();
                if (pdf.mid(s, 2) == "\r\n")
                    s += 2;
                else if (s < pdf.size() && pdf[s] == '\n')
                    s += 1;
                else
                    throw Problem{QStringLiteral("object %1: no line end after 'stream'").arg(k)};
                const Value* length = object.value.get("Length");
                if (object.value.kind != Value::Dict || !length || length->kind != Value::Number ||
                    !length->integer || length->number < 0 || s + qsizetype(length->number) > pdf.size())
                    throw Problem{QStringLiteral("object %1: a stream without a sound /Length").arg(k)};
                object.isStream = true;
                object.data = pdf.mid(s, qsizetype(length->number));
                o.seek(s + qsizetype(length->number));
                if (o.token().text != "endstream")
                    throw Problem{QStringLiteral("object %1: /Length does not end at 'endstream'").arg(k)};
                end = o.token();
            }
            if (end.text != "endobj")
                throw Problem{QStringLiteral("object %1 does not end with 'endobj'").arg(k)};
            spans.push_back({at, o.at()});
        };

        // The cross-reference stream: the last object, each entry a type byte, five bytes of offset (or of
        // the object stream's number) and two of generation (or of the place in the object stream).
        Object xrefObject;
        {
            Reader x(pdf, xref);
            const Value num = x.token();
            if (num.kind != Value::Number || !num.integer || num.number < 1 || num.number > 1e7)
                throw Problem{QStringLiteral("startxref does not point at the cross-reference stream")};
            direct(int(num.number), xref, xrefObject);
        }
        const Value& trailer = xrefObject.value;
        const Value* type = trailer.get("Type");
        const Value* w = trailer.get("W");
        const Value* sizeValue = trailer.get("Size");
        if (!xrefObject.isStream || !type || !type->isName("XRef") || !w || w->kind != Value::Array ||
            w->items.size() != 3 || w->items[0].number != 1 || w->items[1].number != 5 ||
            w->items[2].number != 2 || !sizeValue || sizeValue->number < 1 || sizeValue->number > 1e7 ||
            trailer.get("Index"))
            throw Problem{QStringLiteral("the cross-reference stream's dictionary")};
        const int n = int(sizeValue->number);
        const QByteArray table = inflate(xrefObject.data, QStringLiteral("the cross-reference stream"));
        if (table.size() != qsizetype(n) * 8)
            throw Problem{QStringLiteral("the cross-reference stream is not /Size entries of 8 bytes")};
        struct Entry {
            int type;
            int64_t field;
            int index;
        };
        std::vector<Entry> entries(static_cast<size_t>(n));
        for (int k = 0; k < n; ++k) {
            const auto* e = reinterpret_cast<const unsigned char*>(table.constData()) + qsizetype(k) * 8;
            int64_t field = 0;
            for (int b = 1; b <= 5; ++b)
                field = field * 256 + e[b];
            entries[size_t(k)] = {e[0], field, e[6] * 256 + e[7]};
            if (k == 0) {
                if (e[0] != 0 || field != 0 || entries[0].index != 0xFFFF)
                    throw Problem{QStringLiteral("entry 0 is not the free list's head")};
            } else if (e[0] != 1 && e[0] != 2) {
                throw Problem{QStringLiteral("object %1 is not in use").arg(k)};
            }
        }
        if (entries[size_t(n - 1)].type != 1 || entries[size_t(n - 1)].field != xref)
            throw Problem{QStringLiteral("the cross-reference stream's own entry")};

        // Every object where its entry says, each parsed as a whole, none overlapping the next; those in
        // object streams at the place their stream's header gives.
        std::vector<Object> objects(static_cast<size_t>(n));
        std::vector<int> refs;
        auto collectRefs = [&refs](const Value& v, auto&& self) -> void {
            if (v.kind == Value::Ref)
                refs.push_back(v.ref);
            for (const Value& i : v.items)
                self(i, self);
            for (const auto& [key, i] : v.dict)
                self(i, self);
        };
        collectRefs(trailer, collectRefs);
        for (int k = 1; k < n; ++k)
            if (entries[size_t(k)].type == 1) {
                if (k == n - 1)
                    objects[size_t(k)] = xrefObject;
                else
                    direct(k, qsizetype(entries[size_t(k)].field), objects[size_t(k)]);
            }
        std::map<int, std::vector<std::pair<int, qsizetype>>> streamHeaders; // object stream: (number, offset)
        for (int k = 1; k < n; ++k) {
            const Entry& e = entries[size_t(k)];
            if (e.type != 2)
                continue;
            if (e.field <= 0 || e.field >= n || entries[size_t(e.field)].type != 1)
                throw Problem{QStringLiteral("object %1 is in no object stream").arg(k)};
            const int container = int(e.field);
            const Object& os = objects[size_t(container)];
            const Value* osType = os.value.get("Type");
            const Value* count = os.value.get("N");
            const Value* first = os.value.get("First");
            if (!os.isStream || !osType || !osType->isName("ObjStm") || !count || !first)
                throw Problem{QStringLiteral("object %1's object stream is none").arg(k)};
            const QByteArray data = inflate(os.data, QStringLiteral("object stream %1").arg(container));
            Reader h(data, 0);
            if (e.index >= int(count->number))
                throw Problem{QStringLiteral("object %1's place is past its stream's /N").arg(k)};
            int number = -1;
            qsizetype offset = -1;
            for (int i = 0; i <= e.index; ++i) {
                const Value a = h.token(), b = h.token();
                if (a.kind != Value::Number || b.kind != Value::Number)
                    throw Problem{QStringLiteral("object stream %1's header").arg(container)};
                number = int(a.number);
                offset = qsizetype(b.number);
            }
            if (number != k || first->number + double(offset) >= double(data.size()))
                throw Problem{QStringLiteral("object %1 is not at its place in its stream").arg(k)};
            Reader o(data, qsizetype(first->number) + offset);
            objects[size_t(k)].value = o.value();
        }
        for (int k = 1; k < n; ++k)
            collectRefs(objects[size_t(k)].value, collectRefs);
        std::sort(spans.begin(), spans.end());
        for (size_t k = 1; k < spans.size(); ++k)
            if (spans[k].first < spans[k - 1].second)
                throw Problem{QStringLiteral("two objects overlap")};
        for (const int ref : refs)
            if (ref <= 0 || ref >= n)
                throw Problem{QStringLiteral("a reference to object %1, which is not there").arg(ref)};
        auto deref = [&objects](const Value* v) -> const Object& {
            if (!v || v->kind != Value::Ref)
                throw Problem{QStringLiteral("a reference expected")};
            return objects[size_t(v->ref)];
        };
        for (int k = 1; k < n; ++k) {
            const Object& o = objects[size_t(k)];
            if (!o.isStream)
                continue;
            const Value* filter = o.value.get("Filter");
            if (filter && !filter->isName("FlateDecode"))
                throw Problem{QStringLiteral("object %1: a filter other than FlateDecode").arg(k)};
            if (!filter)
                continue;
            const QByteArray inflated = inflate(o.data, QStringLiteral("stream %1").arg(k));
            if (const Value* l1 = o.value.get("Length1"); l1 && l1->number != double(inflated.size()))
                throw Problem{QStringLiteral("stream %1: /Length1 is not the font program's size").arg(k)};
        }

        // The document: catalogue, page tree, pages, their content and the fonts they name.
        const Object& catalog = deref(trailer.get("Root"));
        if (!catalog.value.get("Type") || !catalog.value.get("Type")->isName("Catalog"))
            throw Problem{QStringLiteral("/Root is no catalogue")};
        const Value* pagesRef = catalog.value.get("Pages");
        const Object& tree = deref(pagesRef);
        if (!tree.value.get("Type") || !tree.value.get("Type")->isName("Pages"))
            throw Problem{QStringLiteral("/Pages is no page tree")};
        const Value* kids = tree.value.get("Kids");
        const Value* count = tree.value.get("Count");
        if (!kids || kids->kind != Value::Array || !count || count->number != double(kids->items.size()))
            throw Problem{QStringLiteral("the page tree's /Count is not its /Kids")};
        if (pages >= 0 && int64_t(kids->items.size()) != pages)
            throw Problem{QStringLiteral("%1 pages, not %2").arg(kids->items.size()).arg(pages)};
        const Value* box = tree.value.get("MediaBox");
        if (!box || box->kind != Value::Array || box->items.size() != 4)
            throw Problem{QStringLiteral("no media box")};
        for (const Value& c : box->items)
            if (c.kind != Value::Number)
                throw Problem{QStringLiteral("a media box corner is no number")};
        if (!(box->items[2].number > box->items[0].number && box->items[3].number > box->items[1].number))
            throw Problem{QStringLiteral("an empty media box")};
        const Object& resources = deref(tree.value.get("Resources"));
        std::set<QByteArray> fontNames, type3Names;
        if (const Value* fonts = resources.value.get("Font")) {
            for (const auto& [name, ref] : fonts->dict) {
                const Object& font = deref(&ref);
                if (!font.value.get("Type") || !font.value.get("Type")->isName("Font"))
                    throw Problem{QStringLiteral("/%1 is no font").arg(name)};
                fontNames.insert(name);
                if (const Value* subtype = font.value.get("Subtype"); subtype && subtype->isName("Type3"))
                    type3Names.insert(name);
            }
        }
        int number = 0;
        for (const Value& kid : kids->items) {
            ++number;
            const Object& page = deref(&kid);
            const Value* parent = page.value.get("Parent");
            if (!page.value.get("Type") || !page.value.get("Type")->isName("Page") || !parent ||
                parent->kind != Value::Ref || parent->ref != pagesRef->ref)
                throw Problem{QStringLiteral("page %1 is no page of the tree").arg(number)};
            // One stream, or an array of them read as one: a shared opening, then the page's own.
            const Value* contents = page.value.get("Contents");
            std::vector<Value> parts = contents && contents->kind == Value::Array
                                           ? contents->items
                                           : std::vector<Value>{contents ? *contents : Value{}};
            if (parts.empty())
                throw Problem{QStringLiteral("page %1 has no content").arg(number)};
            QByteArray joined;
            for (const Value& part : parts) {
                const Object& content = deref(&part);
                if (!content.isStream)
                    throw Problem{QStringLiteral("page %1's content is no stream").arg(number)};
                joined += inflate(content.data, QStringLiteral("page %1's content").arg(number)) + '\n';
            }
            checkContent(joined, fontNames, type3Names, number);
        }
    } catch (const Problem& p) {
        return p.what;
    }
    return std::nullopt;
}

} // namespace pdfcheck
