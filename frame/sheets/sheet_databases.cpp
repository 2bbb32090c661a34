// The label databases of other programs, read where they are installed: LibreOffice's labels.xml and the
// user's own labels in its profile, glabels' template files (glabels 3, glabels-qt, the user's). Small
// readers of their published formats; only sheets of equal rectangles in one grid are taken.
#include "frame/sheets/sheet_databases.h"

#include "frame/core/regular_file.h"
#include "frame/core/user_folders.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <cerrno>
#include <cmath>
#include <optional>

namespace {

// LibreOffice's labels.xml is 0.3 MiB, a profile's registry a few; glabels' largest file 0.2 MiB.
constexpr qint64 kMaxDatabaseBytes = 32 << 20;
// Databases round their figures (hundredths of a mm, points): a label up to this larger than its pitch is
// taken as the pitch.
constexpr double kRoundingMm = 0.1;

// Text from another program's file as one line of a field: no control character, no tab.
QString plainText(const QString& text) {
    // Tabs and line breaks are control characters, so they become blanks first; simplified() then
    // trims the ends and folds runs of blanks into one. "L7160\tAddress\n" gives "L7160 Address".
    // Text made of nothing but such characters gives an empty string.
    QString out = text;
    for (QChar& c : out)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            c = QLatin1Char(' ');
    return out.simplified();
}

bool isRoundShape(const QString& name) {
    // LibreOffice knows rectangles only: its round, oval and CD labels are named so (in English and German).
    static const QRegularExpression kRound(
        QStringLiteral(
            "\\b(round|circular|circle|oval|ellipse|rund|kreise?)\\b|\\bdia\\)|\\bcd[- ]?(etikett|label)|"
            "cd/dvd label|cd-recordable|cd-r business|mini-cd|cd-etikett"),
        QRegularExpression::CaseInsensitiveOption);
    // The word boundaries keep "background" from counting as "round", while the CD alternatives
    // after the first line of the pattern match anywhere in the name. A match drops the label,
    // since its measure alone would pass for a rectangle.
    return kRound.match(name).hasMatch();
}

// The sound sheet, or nothing (counted as unsound by the caller).
std::optional<LabelSheet> soundSheet(LabelSheet s) {
    // glabels' points and inches make long decimals: a micrometre is plenty.
    for (double* v : {&s.labelWidthMm, &s.labelHeightMm, &s.leftMm, &s.topMm, &s.hpitchMm, &s.vpitchMm})
        if (std::isfinite(*v))
            *v = std::round(*v * 1000) / 1000;
    // The page gets the same rounding as the label, before it is named and checked below, so the
    // name and the check see the figures that are stored.
    s.pageMm =
        QSizeF(std::round(s.pageMm.width() * 1000) / 1000, std::round(s.pageMm.height() * 1000) / 1000);
    // A one-column sheet's pitch means nothing (the databases give 0 or the paper's width).
    if (s.columns == 1)
        s.hpitchMm = s.labelWidthMm;
    // Both pitch replacements must come before the comparisons below: a single row with pitch 0
    // would otherwise look like labels lying on top of each other.
    if (s.rows == 1)
        s.vpitchMm = s.labelHeightMm;
    // The label shrinks and the pitch stays, so the positions of the labels do not move. A width
    // of 70.05 on a pitch of 70 exceeds it by 0.05 and becomes 70; a width of 70.2 is left as it
    // is for sheetProblem to judge.
    if (s.labelWidthMm > s.hpitchMm && s.labelWidthMm - s.hpitchMm <= kRoundingMm)
        s.labelWidthMm = s.hpitchMm;
    if (s.labelHeightMm > s.vpitchMm && s.labelHeightMm - s.vpitchMm <= kRoundingMm)
        s.labelHeightMm = s.vpitchMm;
    s.page = cataloguePageName(s.pageMm);
    if (sheetProblem(s))
        return std::nullopt;
    // The name is built last because it holds the page name and the final label size. It is not
    // unique: two products with the same page, grid and label size get the same one, and
    // SheetCatalogue::addDatabase settles the clash.
    s.name = genericSheetName(s);
    return s;
}

// The product codes at the start of a LibreOffice label's name: "L7160 Address" -> L7160,
// "DP839/DP939 Design-Visitenkarten" -> DP839, DP939; a first word without a digit is no code.
QStringList leadingCodes(const QString& name) {
    // The name comes in through plainText, so it has no leading blank that would make the first
    // word empty.
    const QString first = name.section(QLatin1Char(' '), 0, 0);
    if (!first.contains(QRegularExpression(QStringLiteral("[0-9]"))))
        return {};
    // The digit test is repeated for each part, so a word such as "L7160/Address" gives L7160
    // alone.
    QStringList codes;
    for (const QString& code : first.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        if (code.contains(QRegularExpression(QStringLiteral("[0-9]"))))
            codes << code;
    return codes;
}

// One LibreOffice label: "S;HDIST;VDIST;WIDTH;HEIGHT;LEFT;UPPER;COLS;ROWS;PWIDTH;PHEIGHT" in 1/100 mm
// ("C" for a continuous roll).
void addLibreOfficeLabel(SheetDatabases& out, const QString& maker, const QString& rawName,
                         const QString& measure) {
    // Each label ends in exactly one way: as an entry, or as one step of one counter. The roll
    // test comes first because a roll's measure need not have the eleven fields demanded further
    // down. An empty measure splits into one empty field and ends as unsound.
    const QStringList f = measure.trimmed().split(QLatin1Char(';'));
    if (f.value(0).trimmed() == QLatin1String("C")) {
        ++out.rolls;
        return;
    }
    const QString name = plainText(rawName);
    if (isRoundShape(name)) {
        ++out.notRectangular;
        return;
    }
    if (f.size() != 11 || f[0].trimmed() != QLatin1String("S")) {
        ++out.unsound;
        return;
    }
    // v[k] is field k + 1 of the measure, as field 0 is the kind. One field that is no number
    // drops the whole label, so no figure is ever filled in by default.
    double v[10];
    for (int k = 0; k < 10; ++k) {
        bool ok = false;
        v[k] = f[k + 1].trimmed().toDouble(&ok);
        if (!ok) {
            ++out.unsound;
            return;
        }
    }
    // Turns a grid count into an int without an overflowing cast: 3 stays 3, while 2.5, 0, 1e12
    // and NaN all become 0. That 0 goes on to soundSheet like the other figures.
    auto count = [](double n) { return n >= 1 && n <= 1000 && n == std::floor(n) ? int(n) : 0; };
    LabelSheet s;
    // Example: "S;7000;3700;7000;3700;0;50;3;8;21000;29700" gives a pitch of 70 x 37 mm, labels of
    // 70 x 37 mm, the first label at 0 x 0.5 mm, 3 columns, 8 rows and a page of 210 x 297 mm.
    s.hpitchMm = v[0] / 100;
    s.vpitchMm = v[1] / 100;
    s.labelWidthMm = v[2] / 100;
    s.labelHeightMm = v[3] / 100;
    s.leftMm = v[4] / 100;
    s.topMm = v[5] / 100;
    s.columns = count(v[6]);
    s.rows = count(v[7]);
    s.pageMm = QSizeF(v[8] / 100, v[9] / 100);
    const auto sound = soundSheet(s);
    if (!sound) {
        ++out.unsound;
        return;
    }
    SheetEntry e;
    e.sheet = *sound;
    e.maker = plainText(maker);
    e.aliases = leadingCodes(name);
    // The maker is kept as its own field and also put in front of the name here; trimmed() removes
    // the blank left over when either one is empty.
    e.description = (e.maker + QLatin1Char(' ') + name).trimmed();
    e.origin = SheetOrigin::LibreOffice;
    out.entries.push_back(std::move(e));
}

// The line is where the reader stopped, so this must be called while the reader still stands at
// its error.
QString xmlProblem(const QString& path, const QXmlStreamReader& xml) {
    return QStringLiteral("%1 line %2: not a readable label database (%3): left out")
        .arg(path)
        .arg(xml.lineNumber())
        .arg(xml.errorString());
}

// <manufacturers><manufacturer name=..><label><name/><measure/></label>...
void readLibreOfficeLabels(QXmlStreamReader& xml, SheetDatabases& out) {
    // Expects the reader on the root's start tag. readNextStartElement() returns false at the end
    // of the element it is in, so each loop covers one level, provided every child is read or
    // skipped to its end tag. A parse error ends all the loops too; a half-read label may then be
    // added, but the caller throws away the result of a file with an error.
    QString maker;
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("manufacturer")) {
            maker = xml.attributes().value(QLatin1String("name")).toString();
            while (xml.readNextStartElement()) {
                if (xml.name() != QLatin1String("label")) {
                    xml.skipCurrentElement();
                    continue;
                }
                // Declared afresh for each label, so a label without a measure cannot take over
                // the one before it; it is counted as unsound instead.
                QString name, measure;
                while (xml.readNextStartElement()) {
                    if (xml.name() == QLatin1String("name"))
                        name = xml.readElementText(QXmlStreamReader::IncludeChildElements);
                    else if (xml.name() == QLatin1String("measure"))
                        measure = xml.readElementText(QXmlStreamReader::IncludeChildElements);
                    else
                        xml.skipCurrentElement();
                }
                addLibreOfficeLabel(out, maker, name, measure);
            }
        } else {
            xml.skipCurrentElement();
        }
    }
}

// The name inside "org.openoffice.Office.Labels:Labels['Acme']", or the segment itself.
QString segmentName(const QString& segment) {
    const qsizetype open = segment.indexOf(QLatin1String("['"));
    if (open < 0 || !segment.endsWith(QLatin1String("']")))
        return segment;
    // Two characters are cut before the name and two after it: for "X['Acme']" open is 1 and the
    // size 9, so 9 - 1 - 4 = 4 characters are taken from position 3.
    return segment.mid(open + 2, segment.size() - open - 4);
}

// A LibreOffice profile's own labels live in its registry, Office.Labels/Manufacturer/MAKER/ID with the
// properties Name and Measure, written either in an item's path or as nested nodes.
void readLibreOfficeRegistry(QXmlStreamReader& xml, SheetDatabases& out) {
    struct Label {
        QString maker, name, measure;
    };
    // A hash has no order of its own, so the keys are also listed as they first appear, and the
    // labels come out in the file's order.
    QHash<QString, Label> labels;
    QStringList order;
    QStringList path;
    std::vector<qsizetype> depths; // path length before each open element
    const QString kRootPath = QStringLiteral("/org.openoffice.Office.Labels/Manufacturer");
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            // One length is pushed for every start tag and popped at its end tag, also for
            // elements that add nothing to the path. If the two got out of step, later nodes would
            // be cut back to the wrong length.
            depths.push_back(path.size());
            const auto attributes = xml.attributes();
            if (xml.name() == QLatin1String("item")) {
                const QString itemPath = attributes.value(QLatin1String("oor:path")).toString();
                // An item's path is absolute, so it replaces whatever an earlier item left. Below
                // the root path, what remains is the maker and, if the item goes that deep, the
                // label's ID.
                path.clear();
                if (itemPath.startsWith(kRootPath))
                    for (const QString& segment :
                         itemPath.mid(kRootPath.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts))
                        path << segmentName(segment);
                else
                    path << QStringLiteral("\n"); // not a label: a segment no label path has
            } else if (xml.name() == QLatin1String("node")) {
                // Nested nodes supply the segments the item's path did not: an item that stops at
                // the maker "Acme" with a node "Label0" inside gives the same two segments as an
                // item naming both.
                path << attributes.value(QLatin1String("oor:name")).toString();
            } else if (xml.name() == QLatin1String("prop")) {
                const QString prop = attributes.value(QLatin1String("oor:name")).toString();
                // Two segments are a maker and a label's ID. The line-break test refuses
                // properties below a foreign item, where the placeholder and one node would also
                // make two segments.
                if (path.size() == 2 && !path[0].contains(QLatin1Char('\n')) &&
                    (prop == QLatin1String("Name") || prop == QLatin1String("Measure"))) {
                    QString value;
                    while (xml.readNextStartElement()) {
                        if (xml.name() == QLatin1String("value"))
                            value = xml.readElementText(QXmlStreamReader::IncludeChildElements);
                        else
                            xml.skipCurrentElement();
                    }
                    // Name and Measure may come in separate items, and the key brings them
                    // together. The line break between its halves keeps maker "ab" with ID "c"
                    // apart from maker "a" with ID "bc". A property given twice keeps its last
                    // value.
                    const QString key = path[0] + QLatin1Char('\n') + path[1];
                    if (!labels.contains(key))
                        order << key;
                    Label& label = labels[key];
                    label.maker = path[0];
                    (prop == QLatin1String("Name") ? label.name : label.measure) = value;
                    // The loop above has consumed the property's end tag, so the end-tag branch
                    // below will not see it; its entry has to come off the stack here. Other
                    // properties are not consumed and are popped by that branch.
                    path.resize(depths.back());
                    depths.pop_back();
                }
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (!depths.empty()) {
                // A closed item's segments may stay, as the next item clears them. For other
                // elements the minimum matters: an item inside may have left the path shorter than
                // it was, and resize() would then pad it with empty segments.
                if (xml.name() != QLatin1String("item"))
                    path.resize(std::min(path.size(), depths.back()));
                depths.pop_back();
            }
        }
    }
    // Runs after the whole file because a label's Name can follow its Measure. An entry that never
    // got a measure is passed over without being counted.
    for (const QString& key : order) {
        const Label& label = labels[key];
        if (!label.measure.isEmpty())
            addLibreOfficeLabel(out, label.maker, label.name, label.measure);
    }
}

// glabels' lengths: a number and a unit (pt when none is given); "" is 0, as glabels reads it.
std::optional<double> glabelsLength(QStringView text) {
    // Nothing means "not a length", which differs from the 0 of an empty text; callers that must
    // tell a missing attribute from a zero have to check for the attribute themselves.
    const QString t = text.trimmed().toString();
    if (t.isEmpty())
        return 0.0;
    static const QRegularExpression kLength(QStringLiteral("^([-+0-9.eE]+)\\s*(pt|in|mm|cm|pc)?$"));
    const auto m = kLength.match(t);
    if (!m.hasMatch())
        return std::nullopt;
    bool ok = false;
    // The pattern lets through strings such as "1e" or "--", which this conversion refuses. Units
    // are matched in lower case. "2.625in" and "189pt" both give 66.675 mm, as 189 / 72 = 2.625.
    const double v = m.captured(1).toDouble(&ok);
    if (!ok)
        return std::nullopt;
    const QString unit = m.captured(2);
    const double mm = unit == QLatin1String("in")   ? 25.4
                      : unit == QLatin1String("mm") ? 1.0
                      : unit == QLatin1String("cm") ? 10.0
                      : unit == QLatin1String("pc") ? 25.4 / 6
                                                    : 25.4 / 72;
    return v * mm;
}

// glabels' paper names (its paper-sizes.xml).
std::optional<QSizeF> glabelsPaper(const QString& id) {
    static const QHash<QString, QSizeF> kPapers{
        {QStringLiteral("a3"), {297, 420}},
        {QStringLiteral("a4"), {210, 297}},
        {QStringLiteral("a5"), {148, 210}},
        {QStringLiteral("a6"), {105, 148}},
        {QStringLiteral("a7"), {74, 105}},
        {QStringLiteral("b4"), {250, 353}},
        {QStringLiteral("b5"), {176, 250}},
        {QStringLiteral("sra3"), {320, 450}},
        {QStringLiteral("us-letter"), {215.9, 279.4}},
        {QStringLiteral("us-legal"), {215.9, 355.6}},
        {QStringLiteral("us-executive"), {184.15, 266.7}},
    };
    // The keys are lower case, hence the toLower(). An unknown name, or an empty one when the
    // template has no size, gives nothing, and the template is later counted as unsound unless it
    // is left out for another reason first.
    const auto at = kPapers.constFind(id.toLower());
    return at == kPapers.cend() ? std::nullopt : std::optional<QSizeF>(*at);
}

// What is kept of one template until all files are read, because an equivalent may refer to a
// template in a later file. The sheet holds the last label and layout seen, so its figures count
// only when labels and layouts are both 1. figuresRead turns false when a figure the grid needs is
// missing or no number.
struct GlabelsTemplate {
    QString brand, part, description, equiv;
    std::optional<QSizeF> paper;
    bool roll = false, rectangle = false, otherShape = false;
    int labels = 0, layouts = 0;
    LabelSheet sheet; // the label and its one layout
    bool figuresRead = true;
};

// Starts on the Template's start tag and leaves the reader at its end tag. It records and counts
// without rejecting anything; addGlabelsTemplates decides which templates become sheets.
void readGlabelsTemplate(QXmlStreamReader& xml, GlabelsTemplate& t) {
    const auto a = xml.attributes();
    t.brand = a.value(QLatin1String("brand")).toString().trimmed();
    t.part = a.value(QLatin1String("part")).toString().trimmed();
    if (t.brand.isEmpty() && t.part.isEmpty()) {
        // The older form: name="Avery 5160".
        const QString name = a.value(QLatin1String("name")).toString().simplified();
        t.brand = name.section(QLatin1Char(' '), 0, 0);
        // Everything after the first blank is the part, so "Avery 5160 A" gives the brand "Avery"
        // and the part "5160 A".
        t.part = name.section(QLatin1Char(' '), 1);
    }
    t.description = a.hasAttribute(QLatin1String("_description"))
                        ? a.value(QLatin1String("_description")).toString()
                        : a.value(QLatin1String("description")).toString();
    t.equiv = a.value(QLatin1String("equiv")).toString().trimmed();
    const QString size = a.value(QLatin1String("size")).toString().trimmed();
    if (size.compare(QLatin1String("roll"), Qt::CaseInsensitive) == 0) {
        t.roll = true;
    } else if (size.compare(QLatin1String("other"), Qt::CaseInsensitive) == 0) {
        const auto w = glabelsLength(a.value(QLatin1String("width")));
        const auto h = glabelsLength(a.value(QLatin1String("height")));
        // If either length is unreadable, the paper stays unset and the template cannot become a
        // sheet.
        if (w && h)
            t.paper = QSizeF(*w, *h);
    } else {
        t.paper = glabelsPaper(size);
    }
    while (xml.readNextStartElement()) {
        // This is a view into the reader's data, so it is compared before the reader moves on to
        // the label's children.
        const QStringView element = xml.name();
        if (!element.startsWith(QLatin1String("Label-"))) {
            xml.skipCurrentElement();
            continue;
        }
        ++t.labels;
        if (element == QLatin1String("Label-continuous")) {
            t.roll = true;
        } else if (element != QLatin1String("Label-rectangle")) {
            t.otherShape = true;
        } else {
            t.rectangle = true;
            const auto la = xml.attributes();
            const auto w = glabelsLength(la.value(QLatin1String("width")));
            const auto h = glabelsLength(la.value(QLatin1String("height")));
            // glabelsLength reads a missing attribute as 0, so the attributes are also asked for
            // by name: a label without a width is unreadable, not 0 mm wide.
            if (!w || !h || !la.hasAttribute(QLatin1String("width")) ||
                !la.hasAttribute(QLatin1String("height")))
                t.figuresRead = false;
            t.sheet.labelWidthMm = w.value_or(0);
            t.sheet.labelHeightMm = h.value_or(0);
        }
        // Runs for other shapes too, since the reader has to reach the label's end tag whatever
        // the shape.
        while (xml.readNextStartElement()) {
            if (xml.name() == QLatin1String("Layout")) {
                ++t.layouts;
                const auto la = xml.attributes();
                bool okX = false, okY = false;
                // A missing nx or ny fails to convert and spoils the figures, whereas a missing
                // x0, y0, dx or dy counts as 0. A second Layout overwrites the first, but the
                // count of 2 then keeps the template out.
                t.sheet.columns = la.value(QLatin1String("nx")).toInt(&okX);
                t.sheet.rows = la.value(QLatin1String("ny")).toInt(&okY);
                const auto x0 = glabelsLength(la.value(QLatin1String("x0")));
                const auto y0 = glabelsLength(la.value(QLatin1String("y0")));
                const auto dx = glabelsLength(la.value(QLatin1String("dx")));
                const auto dy = glabelsLength(la.value(QLatin1String("dy")));
                if (!okX || !okY || !x0 || !y0 || !dx || !dy)
                    t.figuresRead = false;
                t.sheet.leftMm = x0.value_or(0);
                t.sheet.topMm = y0.value_or(0);
                t.sheet.hpitchMm = dx.value_or(0);
                t.sheet.vpitchMm = dy.value_or(0);
            }
            // Needed for a Layout as well: reading its attributes leaves the reader on its start
            // tag.
            xml.skipCurrentElement();
        }
    }
}

void readGlabelsTemplates(QXmlStreamReader& xml, std::vector<GlabelsTemplate>& templates) {
    while (xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("Template")) {
            xml.skipCurrentElement();
            continue;
        }
        GlabelsTemplate t;
        readGlabelsTemplate(xml, t);
        templates.push_back(std::move(t));
    }
}

QString glabelsKey(const QString& brand, const QString& part) {
    // The line break keeps brand and part apart, and the lower case lets an equivalent find its
    // template whatever the spelling of either.
    return brand.toLower() + QLatin1Char('\n') + part.toLower();
}

void addGlabelsTemplates(const std::vector<GlabelsTemplate>& templates, SheetDatabases& out) {
    // Holds the templates that have figures of their own, so an equivalent is resolved in one
    // step; one that points to another equivalent finds nothing and is unsound. When two templates
    // share brand and part, the later one replaces the earlier.
    QHash<QString, size_t> byPart;
    for (size_t k = 0; k < templates.size(); ++k)
        if (templates[k].equiv.isEmpty())
            byPart.insert(glabelsKey(templates[k].brand, templates[k].part), k);
    for (const GlabelsTemplate& named : templates) {
        // `named` supplies the brand and the part, `t` the figures and the description. If Avery
        // 8160 has equiv="5160", t moves to Avery 5160 and the entry gets the alias 8160 with the
        // size of 5160. The search stays within the brand.
        const GlabelsTemplate* t = &named;
        if (!named.equiv.isEmpty()) {
            const auto at = byPart.constFind(glabelsKey(named.brand, named.equiv));
            if (at == byPart.cend()) {
                ++out.unsound; // an equivalent of a template no file has
                continue;
            }
            t = &templates[*at];
        }
        // The tests run from kind to figures, so each template is counted once and under its kind:
        // a roll has no paper set and would otherwise be counted as unsound.
        if (t->roll) {
            ++out.rolls;
            continue;
        }
        if (t->otherShape || t->labels != 1 || t->layouts != 1) {
            ++out.notRectangular; // a round, oval, CD or drawn label, or several grids on one sheet
            continue;
        }
        if (!t->paper || !t->figuresRead) {
            ++out.unsound;
            continue;
        }
        // A copy, because several equivalents can share one template and the page is filled in for
        // each.
        LabelSheet s = t->sheet;
        s.pageMm = *t->paper;
        const auto sound = soundSheet(s);
        if (!sound) {
            ++out.unsound;
            continue;
        }
        SheetEntry e;
        e.sheet = *sound;
        e.maker = plainText(named.brand);
        const QString part = plainText(named.part);
        if (!part.isEmpty())
            e.aliases << part;
        // plainText runs over the joined text, so an empty part or description leaves no double or
        // trailing blanks.
        e.description = plainText(e.maker + QLatin1Char(' ') + part + QLatin1Char(' ') + t->description);
        e.origin = SheetOrigin::Glabels;
        out.entries.push_back(std::move(e));
    }
}

} // namespace

// Appends, so the order of the files is kept. The entries of `other` are moved from, and it should
// not be read afterwards.
void SheetDatabases::take(SheetDatabases&& other) {
    entries.insert(entries.end(), std::make_move_iterator(other.entries.begin()),
                   std::make_move_iterator(other.entries.end()));
    problems << other.problems;
    notRectangular += other.notRectangular;
    rolls += other.rolls;
    unsound += other.unsound;
}

// LibreOffice files become entries as they are read, while glabels templates are collected and
// turned into entries after the last file. The sheets from glabels therefore follow all of
// LibreOffice's, whatever the order of the files.
SheetDatabases parseSheetDatabases(const std::vector<DatabaseFile>& files) {
    SheetDatabases out;
    std::vector<GlabelsTemplate> templates;
    for (const DatabaseFile& file : files) {
        QXmlStreamReader xml(file.content);
        if (!xml.readNextStartElement()) {
            if (xml.hasError())
                out.problems << xmlProblem(file.path, xml);
            continue;
        }
        // Each file's sheets join only once it has parsed to its end.
        SheetDatabases one;
        // Kept apart from `templates` for the same reason, so a broken file cannot supply the
        // figures for another file's equivalent either.
        std::vector<GlabelsTemplate> itsTemplates;
        const QStringView root = xml.name();
        if (root == QLatin1String("manufacturers"))
            readLibreOfficeLabels(xml, one);
        else if (xml.qualifiedName() == QLatin1String("oor:items"))
            readLibreOfficeRegistry(xml, one);
        else if (root == QLatin1String("Glabels-templates"))
            readGlabelsTemplates(xml, itsTemplates);
        else
            continue; // glabels' paper sizes, vendors and categories, or another program's file
        // The readers for nested elements stop at the root's end tag. Reading on finds an error
        // that comes after it, and the check below then rejects the whole file.
        while (!xml.atEnd() && !xml.hasError())
            xml.readNext();
        if (xml.hasError()) {
            out.problems << xmlProblem(file.path, xml);
            continue;
        }
        out.take(std::move(one));
        templates.insert(templates.end(), std::make_move_iterator(itsTemplates.begin()),
                         std::make_move_iterator(itsTemplates.end()));
    }
    // Must follow the loop: an equivalent in the first file can name a template in the last.
    addGlabelsTemplates(templates, out);
    return out;
}

SheetDatabases readSheetDatabases(const QStringList& paths) {
    std::vector<DatabaseFile> files;
    SheetDatabases out;
    auto readOne = [&](const QString& path) {
        QFile file;
        const OpenResult opened = openForReading(file, path);
        if (opened.error == ENOENT)
            return;
        if (opened.error != 0) {
            out.problems << QStringLiteral("cannot read label database %1: %2").arg(path, opened.reason());
            return;
        }
        // One byte more than the limit is asked for, so a file of exactly 32 MiB passes and a
        // larger one is noticed without being read whole.
        QByteArray content = file.read(kMaxDatabaseBytes + 1);
        if (content.size() > kMaxDatabaseBytes) {
            out.problems << QStringLiteral("label database %1 is larger than %2 MiB: not read")
                                .arg(path)
                                .arg(kMaxDatabaseBytes >> 20);
            return;
        }
        files.push_back({path, std::move(content)});
    };
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (info.isDir()) {
            // Takes files directly in the folder, not in its subfolders. Sorting by name makes the
            // result repeatable, which matters because the later of two templates with the same
            // brand and part wins.
            const QStringList names =
                QDir(path).entryList({QStringLiteral("*.xml"), QStringLiteral("*.template")},
                                     QDir::Files | QDir::Readable, QDir::Name);
            for (const QString& name : names)
                readOne(QDir(path).filePath(name));
        } else {
            readOne(path);
        }
    }
    SheetDatabases parsed = parseSheetDatabases(files);
    // Problems met while opening and reading come before those met while parsing.
    parsed.problems = out.problems + parsed.problems;
    return parsed;
}

QStringList sheetDatabasePaths() {
    // Set but empty gives an empty list, which switches the databases off instead of falling back
    // to the usual places.
    if (qEnvironmentVariableIsSet("LABELS_SHEET_DATABASES"))
        return qEnvironmentVariable("LABELS_SHEET_DATABASES").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    QStringList paths{QStringLiteral("/usr/lib/libreoffice/share/labels/labels.xml")};
    const QString config = userConfigHome();
    // Without this test an empty config folder would give a path starting at the file system's
    // root.
    if (!config.isEmpty())
        paths << config + QStringLiteral("/libreoffice/4/user/registrymodifications.xcu");
    QStringList dataDirs = qEnvironmentVariable("XDG_DATA_DIRS").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (dataDirs.isEmpty())
        dataDirs = {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")};
    // Relative folders in XDG_DATA_DIRS are ignored, as the XDG base directory specification
    // demands; they would depend on where the program was started.
    for (const QString& dir : dataDirs)
        if (dir.startsWith(QLatin1Char('/')))
            paths << dir + QStringLiteral("/libglabels-3.0/templates")
                  << dir + QStringLiteral("/glabels-qt/templates");
    if (!config.isEmpty())
        paths << config + QStringLiteral("/libglabels/templates");
    // A folder listed twice in XDG_DATA_DIRS would otherwise be read twice, doubling its sheets
    // and the counts of those left out. The first occurrence stays, so the order holds.
    paths.removeDuplicates();
    return paths;
}
