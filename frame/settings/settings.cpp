// The settings module: the process-wide Settings record, its file beside the executable, load and save.
#include "frame/settings/settings.h"

#include "frame/core/locale_numbers.h"
#include "frame/core/regular_file.h"
#include "frame/core/small_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringDecoder>

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>

namespace Module1 {
SettingsRecord Settings;
QString SettingsPath;
const AppProfile* Profile = nullptr;
QString CommandLine;

namespace {

// The path's bytes as text. QString::fromLocal8Bit drops a leading U+FEFF, so a path beginning with one would
// lose it at every load; the file's own byte order mark is skipped before any value is read.
QString decodePath(QByteArrayView bytes) {
    QStringDecoder decoder(QStringDecoder::System,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

QByteArrayView trimBlanks(QByteArrayView text) {
    qsizetype begin = 0, end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

// Walks the values of one settings line: unquoted values end at a comma, quoted ones at a closing quote.
class LineReader {
public:
    explicit LineReader(QByteArrayView line) : line_(line) {}

    // The next number's text, or nothing when the line has no value left. A value that begins with a double
    // quote runs to the next one, as every value of the line does, and reads as what stands between them
    // ("2" is 2); anything between the closing quote and the next comma is passed over.
    std::optional<QByteArrayView> next() {
        if (atEnd_)
            return std::nullopt;
        qsizetype start = pos_;
        while (start < line_.size() && isBlank(line_[start]))
            ++start;
        if (start < line_.size() && line_[start] == '"') {
            const qsizetype close = line_.indexOf('"', start + 1);
            if (close < 0) {
                atEnd_ = true;
                return line_.sliced(start + 1);
            }
            const qsizetype comma = line_.indexOf(',', close + 1);
            advancePast(comma < 0 ? line_.size() : comma);
            return line_.sliced(start + 1, close - start - 1);
        }
        const qsizetype comma = line_.indexOf(',', pos_);
        const qsizetype end = comma < 0 ? line_.size() : comma;
        const QByteArrayView value = line_.sliced(pos_, end - pos_);
        advancePast(end);
        return value;
    }

    // The path, the last value of the line. Written between quotes with its characters unchanged, so it runs
    // to the LAST quote of the line: a path that itself holds a quote reads back whole, and every line in the
    // plain format (a path without quotes) reads as before. Without a closing quote it runs to the line end.
    std::optional<QByteArrayView> lastQuoted() {
        if (atEnd_)
            return std::nullopt;
        qsizetype start = pos_;
        while (start < line_.size() && isBlank(line_[start]))
            ++start;
        if (start >= line_.size() || line_[start] != '"') {
            const auto value = next();
            return value ? std::optional(trimBlanks(*value)) : std::nullopt;
        }
        const qsizetype close = line_.lastIndexOf('"');
        atEnd_ = true;
        if (close <= start)
            return line_.sliced(start + 1);
        return line_.sliced(start + 1, close - start - 1);
    }

private:
    void advancePast(qsizetype end) {
        if (end >= line_.size())
            atEnd_ = true;
        else
            pos_ = end + 1;
    }

    QByteArrayView line_;
    qsizetype pos_ = 0;
    bool atEnd_ = false;
};

} // namespace

QString trimSpaces(const QString& text) {
    qsizetype begin = 0, end = text.size();
    while (begin < end && text[begin] == u' ')
        ++begin;
    while (end > begin && text[end - 1] == u' ')
        --end;
    // Most lines have nothing to trim: the same string, shared, not a copy.
    if (begin == 0 && end == text.size())
        return text;
    return text.sliced(begin, end - begin);
}

// Drops one leading plus sign; a sign after it makes the text no number.
static std::optional<QByteArrayView> withoutPlus(QByteArrayView text) {
    text = trimBlanks(text);
    if (text.startsWith('+')) {
        text = text.sliced(1);
        if (text.startsWith('-'))
            return std::nullopt;
    }
    return text;
}

// For a decimal number that from_chars read whole but found out of range: whether it lies below the smallest
// value (it then reads as zero, as the programs' reader takes it) rather than beyond the largest. strtod in
// the C locale answers for any exponent: 0 or a tiny value for the one, HUGE_VAL or a large value for the
// other.
static bool belowSmallest(QByteArrayView number) {
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    const QByteArray text(number.data(), number.size()); // NUL-terminated
    return cLocale && std::fabs(strtod_l(text.constData(), nullptr, cLocale)) < 1.0;
}

std::optional<int16_t> parseInt16(QByteArrayView raw) {
    const auto text = withoutPlus(raw);
    if (!text)
        return std::nullopt;
    double value = 0;
    const char* end = text->data() + text->size();
    const auto [ptr, ec] = std::from_chars(text->data(), end, value, std::chars_format::general);
    if (ptr != end || text->isEmpty())
        return std::nullopt;
    if (ec == std::errc::result_out_of_range && belowSmallest(*text))
        value = 0;
    else if (ec != std::errc() || !std::isfinite(value))
        return std::nullopt;
    return roundToInt16(value);
}

std::optional<float> parseFloat(QByteArrayView raw) {
    const auto text = withoutPlus(raw);
    if (!text)
        return std::nullopt;
    float value = 0;
    const char* end = text->data() + text->size();
    // from_chars also reads "inf" and "nan"; they are no numbers here. Beyond the float range fails; below
    // the smallest float reads as zero, with its sign.
    const auto [ptr, ec] = std::from_chars(text->data(), end, value, std::chars_format::general);
    if (ptr != end || text->isEmpty())
        return std::nullopt;
    if (ec == std::errc::result_out_of_range && belowSmallest(*text))
        return text->startsWith('-') ? -0.0f : 0.0f;
    if (ec != std::errc() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QByteArray formatFloat(float value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QByteArray(buffer, result.ptr - buffer);
}

// The first line, without a leading UTF-8 BOM: CR LF, a lone LF, a lone CR or nothing ends it, and no line
// end is part of a value.
static QByteArrayView firstLine(const QByteArray& content) {
    QByteArrayView line(content);
    if (line.startsWith("\xEF\xBB\xBF"))
        line = line.sliced(3);
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == '\r' || line[i] == '\n')
            return line.first(i);
    }
    return line;
}

std::optional<QByteArray> settingsNumberText(const QByteArray& content, int index) {
    LineReader reader(firstLine(content));
    for (int k = 0;; ++k) {
        const auto text = reader.next();
        if (!text)
            return std::nullopt;
        if (k == index)
            return trimBlanks(*text).toByteArray();
    }
}

void parseSettingsLine(const QByteArray& content, bool hasLineThickness, SettingsRecord& record) {
    LineReader reader(firstLine(content));

    auto readInt = [&](int16_t& field) {
        const auto text = reader.next();
        const auto value = text ? parseInt16(*text) : std::nullopt;
        if (value)
            field = *value;
        return value.has_value();
    };
    auto readFloat = [&](float& field) {
        const auto text = reader.next();
        const auto value = text ? parseFloat(*text) : std::nullopt;
        if (value)
            field = *value;
        return value.has_value();
    };
    auto readPath = [&](QString& field) {
        const auto text = reader.lastQuoted();
        if (text)
            field = decodePath(*text);
        return text.has_value();
    };

    // File order; each value is stored as soon as it is read, and the first failure ends the reading.
    readInt(record.LabelsPerRow) && readInt(record.TotalRows) && readFloat(record.TopMargin) &&
        readFloat(record.LeftMargin) && readFloat(record.HorizontalSpace) &&
        readFloat(record.VerticalSpace) && (!hasLineThickness || readFloat(record.LineThickness)) &&
        readPath(record.DataFile);
}

std::optional<QString> lineThicknessRefusal(const QString& path, const QByteArray& content, float minimumMm) {
    // NaN never reads from a file: a VerticalSpace still NaN means the reading stopped before LineThickness,
    // which the programs then never see either.
    SettingsRecord fromFile;
    fromFile.VerticalSpace = std::numeric_limits<float>::quiet_NaN();
    fromFile.LineThickness = std::numeric_limits<float>::quiet_NaN();
    parseSettingsLine(content, true, fromFile);
    if (std::isnan(fromFile.VerticalSpace))
        return std::nullopt;
    if (std::isnan(fromFile.LineThickness)) {
        // A number in form that no float holds: the programs' reader stops there and keeps 0.325 mm.
        // LineThickness is the seventh value of lintra's line.
        const QByteArray text = settingsNumberText(content, 6).value_or(QByteArray());
        QByteArrayView number = text;
        if (number.startsWith('+') || number.startsWith('-'))
            number = number.sliced(1);
        double value = 0;
        const char* end = number.data() + number.size();
        const auto [ptr, ec] = std::from_chars(number.data(), end, value, std::chars_format::general);
        if (number.isEmpty() || ptr != end || (ec != std::errc() && ec != std::errc::result_out_of_range))
            return std::nullopt;
        const QString shown = QString::fromLatin1(text);
        if (ec == std::errc() && !std::isfinite(value))
            return QStringLiteral("settings file %1: LineThickness %2 is not a number").arg(path, shown);
        return QStringLiteral("settings file %1: LineThickness %2 is out of range").arg(path, shown);
    }
    if (!(fromFile.LineThickness >= minimumMm))
        return QStringLiteral("settings file %1: LineThickness %2 is below %3 mm, the narrowest module "
                              "labelsheet prints")
            .arg(path, QString::fromLatin1(formatFloat(fromFile.LineThickness)))
            .arg(double(minimumMm));
    return std::nullopt;
}

QByteArray formatSettingsLine(const SettingsRecord& record, bool hasLineThickness) {
    QByteArray line;
    line += QByteArray::number(record.LabelsPerRow) + ',';
    line += QByteArray::number(record.TotalRows) + ',';
    line += formatFloat(record.TopMargin) + ',';
    line += formatFloat(record.LeftMargin) + ',';
    line += formatFloat(record.HorizontalSpace) + ',';
    line += formatFloat(record.VerticalSpace) + ',';
    if (hasLineThickness)
        line += formatFloat(record.LineThickness) + ',';
    line += '"' + record.DataFile.toLocal8Bit() + '"';
    line += "\r\n";
    return line;
}

static std::optional<QString> unwritableReason(const SettingsRecord& record, bool hasLineThickness) {
    if (record.DataFile.contains(u'\r') || record.DataFile.contains(u'\n'))
        return QStringLiteral(
            "the data file path holds a line break, which the one-line settings file cannot keep");
    if (decodePath(record.DataFile.toLocal8Bit()) != record.DataFile)
        return QStringLiteral("the data file path holds characters the system's text encoding cannot write");
    const float numbers[] = {record.TopMargin, record.LeftMargin, record.HorizontalSpace,
                             record.VerticalSpace, hasLineThickness ? record.LineThickness : 0.0f};
    for (float v : numbers)
        if (!std::isfinite(v))
            return QStringLiteral("a value is not a finite number");
    return std::nullopt;
}

QString besideExecutable(const QString& fileName) {
    return QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + u'/' + fileName);
}

void LoadSettings() {
    const bool hasLineThickness = Profile ? Profile->hasLineThickness : true;
    Settings = SettingsRecord{};
    QFile file;
    // Only a regular file, opened without waiting: a FIFO in its place loads as a missing file.
    if (openForReading(file, SettingsPath).error == 0)
        parseSettingsLine(file.read(kMaxSettingsBytes), hasLineThickness, Settings);
    file.close();

    // The test is on the untrimmed text: spaces alone clear DataFile, and the example path then applies.
    if (Profile && Profile->hasCommandLineStep && !CommandLine.isEmpty())
        Settings.DataFile = trimSpaces(CommandLine);
    if (Settings.DataFile.isEmpty())
        Settings.DataFile = examplePath();
}

SaveResult SaveSettings() {
    const bool hasLineThickness = Profile ? Profile->hasLineThickness : true;
    auto failure = [](const QString& reason) {
        return SaveResult{false,
                          QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(SettingsPath), reason)};
    };
    if (const auto reason = unwritableReason(Settings, hasLineThickness))
        return failure(*reason);

    // Written beside the old file and renamed over it, so a failed write never leaves it missing or cut
    // short. A folder that allows no new file (mode 555) may still hold a file that the user may write: it is
    // then written in place, as the programs have always saved it.
    if (const auto reason = writeSmallFile(SettingsPath, formatSettingsLine(Settings, hasLineThickness),
                                           InPlace::WhenFolderIsClosed))
        return failure(*reason);
    return {};
}

} // namespace Module1
