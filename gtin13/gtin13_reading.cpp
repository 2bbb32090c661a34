// How labelsheet reads a GTIN-13 data line: spreadsheet leftovers taken off, UPC-A codes, check digits
// verified.
#include "gtin13/gtin13_reading.h"

#include "frame/settings/settings.h"
#include "gtin13/gtin13_diagnostics.h"
#include "gtin13/gtin13_tables.h"

#include <QRegularExpression>
#include <array>

namespace {

bool allDigits(QStringView text) {
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return !text.isEmpty();
}

// "4,00638E+12", "4.00638e+012", "4E+12": a spreadsheet's display of a long number, not the number.
bool isScientificNotation(const QString& text) {
    // Most lines hold no exponent: they are spared the expression.
    if (!text.contains(u'E', Qt::CaseInsensitive))
        return false;
    static const QRegularExpression pattern(QStringLiteral("^[0-9]+([.,][0-9]*)?[eE][+-]?[0-9]+$"));
    return pattern.match(text).hasMatch();
}

// Where spaces may stand between the digits as they are printed under the bars: GTIN-13 in groups of 1, 6
// and 6 ("4 006381 333931"); 12 digits as UPC-A prints them (1, 5, 5, 1: "0 36000 29145 2") or as the
// first twelve of a GTIN-13.
bool isGroupBoundary(qsizetype digitsBefore, qsizetype digitCount) {
    if (digitCount == 13)
        return digitsBefore == 1 || digitsBefore == 7;
    if (digitCount == 12)
        return digitsBefore == 1 || digitsBefore == 6 || digitsBefore == 7 || digitsBefore == 11;
    return false;
}

// The digits without the spaces between their printed groups, or nothing when a space stands elsewhere or a
// character is not a digit.
std::optional<QString> withoutGroupSpaces(const QString& text) {
    QString digits;
    digits.reserve(text.size());
    std::array<qsizetype, 16> boundaries{};
    qsizetype boundaryCount = 0;
    for (qsizetype k = 0; k < text.size(); ++k) {
        const QChar c = text[k];
        if (c == u' ') {
            if (text[k - 1] != u' ') { // trimmed: never at k = 0
                if (boundaryCount == qsizetype(boundaries.size()))
                    return std::nullopt;
                boundaries[size_t(boundaryCount++)] = digits.size();
            }
        } else if (c >= u'0' && c <= u'9') {
            digits += c;
        } else {
            return std::nullopt;
        }
    }
    for (qsizetype k = 0; k < boundaryCount; ++k)
        if (!isGroupBoundary(boundaries[size_t(k)], digits.size()))
            return std::nullopt;
    return digits;
}

int digitAt(const QString& text, qsizetype k) {
    return text[k].unicode() - u'0';
}

QString checkDigitMessage(const char* what, int found, int expected) {
    return QStringLiteral("wrong %1check digit %2, expected %3")
        .arg(QLatin1String(what))
        .arg(found)
        .arg(expected);
}

} // namespace

LineReading readGtin13Line(const QString& line, const Gtin13ReadingOptions& options) {
    LineReading reading;
    QString text = Module1::trimSpaces(line);
    if (text.startsWith(u'\'')) {
        text = Module1::trimSpaces(text.mid(1));
        reading.textMarkRemoved = true;
    }
    if (text.isEmpty()) {
        reading.blank = true;
        reading.skipReason =
            reading.textMarkRemoved ? QStringLiteral("blank line (a lone ')") : QStringLiteral("blank line");
        return reading;
    }
    if (isScientificNotation(text)) {
        reading.skipReason = QString::fromLatin1(kScientificNotationReason);
        return reading;
    }
    if (text.contains(u' ')) {
        if (const auto digits = withoutGroupSpaces(text)) {
            text = *digits;
            reading.groupSpacesRemoved = true;
        } else if (allDigits(QString(text).remove(u' '))) {
            reading.skipReason =
                QStringLiteral("spaces inside the number, not between the groups printed under the bars "
                               "(1, 6 and 6 digits)");
            return reading;
        }
    }

    const bool twelveAccepted = options.addCheckDigit || options.upcA;
    if (!allDigits(text) || (text.size() != 13 && text.size() != 12)) {
        reading.skipReason = gtin13SkipReason(text, twelveAccepted).value_or(QStringLiteral("skipped"));
        return reading;
    }

    if (text.size() == 13) {
        const int expected = gtin13CheckDigit(QStringView(text).first(12));
        if (digitAt(text, 12) != expected) {
            const QString message = checkDigitMessage("", digitAt(text, 12), expected);
            if (!options.keepWrongCheckDigits) {
                reading.skipReason = message;
                return reading;
            }
            reading.warnings << message + QStringLiteral(" (printed as it stands)");
        }
        reading.text = text;
        return reading;
    }

    // Twelve digits. UPC-A's check digit is the GTIN-13's of the same number with a leading 0.
    const QString asGtin13 = QLatin1Char('0') + text;
    const int upcExpected = gtin13CheckDigit(QStringView(asGtin13).first(12));
    const bool validUpcA = digitAt(text, 11) == upcExpected;
    if (options.upcA) {
        if (!validUpcA) {
            const QString message = checkDigitMessage("UPC-A ", digitAt(text, 11), upcExpected);
            if (!options.keepWrongCheckDigits) {
                reading.skipReason = message;
                return reading;
            }
            reading.warnings << message + QStringLiteral(" (printed as it stands)");
        }
        reading.text = asGtin13;
        return reading;
    }
    if (options.addCheckDigit) {
        reading.text = text + QChar(u'0' + gtin13CheckDigit(text));
        if (validUpcA)
            reading.remarks << QStringLiteral("read as a GTIN-13 without its check digit (%1), but it is "
                                              "also a valid UPC-A code (%2 with --upc-a)")
                                   .arg(*reading.text, asGtin13);
        return reading;
    }
    reading.skipReason =
        validUpcA ? QStringLiteral("12 digits, a valid UPC-A code: --upc-a prints it as %1").arg(asGtin13)
                  : QStringLiteral("12 digits, not 13: --add-check-digit reads them as a GTIN-13 without its "
                                   "check digit, --upc-a as a UPC-A code");
    return reading;
}
