// Numbers as the windows show and read them: the user's regional format, never digit grouping.
#include "frame/core/locale_numbers.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>

namespace {

QLocale ungrouped(const QLocale& locale) {
    QLocale l(locale);
    // Refusing grouping keeps "0.325" typed under a decimal comma from being read as 325.
    l.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    return l;
}

// Qt is the judge of what the user's format accepts; it also lets "inf" and "nan" through, which are refused.
std::optional<double> parseLocaleDouble(const QString& text, const QLocale& locale) {
    bool ok = false;
    const double d = ungrouped(locale).toDouble(text, &ok);
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return d;
}

// The locale's digit n, or an empty string where its digits are not one UTF-16 unit each.
QString localeDigit(const QLocale& locale, int n) {
    const QString zero = locale.zeroDigit();
    if (zero.size() != 1)
        return {};
    return QString(QChar(char16_t(zero.at(0).unicode() + n)));
}

// The text accepted by Qt rewritten in the C form that std::from_chars reads, or nothing for a spelling this
// mapping does not know (the caller then rounds Qt's double).
std::optional<std::string> toCForm(const QString& text, const QLocale& locale) {
    const QString t = text.trimmed();
    const QString decimal = locale.decimalPoint();
    const QString minus = locale.negativeSign();
    const QString plus = locale.positiveSign();
    const QString exponent = locale.exponential();
    std::string out;
    qsizetype i = 0;
    auto take = [&](const QString& token, Qt::CaseSensitivity cs = Qt::CaseSensitive) {
        if (token.isEmpty() || !QStringView(t).mid(i).startsWith(token, cs))
            return false;
        i += token.size();
        return true;
    };
    while (i < t.size()) {
        if (take(decimal)) {
            out += '.';
        } else if (take(minus) || take(QStringLiteral("-"))) {
            out += '-';
        } else if (take(plus) || take(QStringLiteral("+"))) {
            out += '+';
        } else if (take(exponent, Qt::CaseInsensitive) || take(QStringLiteral("e"), Qt::CaseInsensitive)) {
            out += 'e';
        } else {
            const QChar c = t.at(i);
            int digit = -1;
            for (int n = 0; n < 10 && digit < 0; ++n)
                if (c == QChar(u'0' + n) || QStringView(&c, 1) == localeDigit(locale, n))
                    digit = n;
            if (digit < 0)
                return std::nullopt;
            out += char('0' + digit);
            ++i;
        }
    }
    if (!out.empty() && out.front() == '+')
        out.erase(0, 1); // from_chars takes no leading plus
    return out;
}

// The C form of a number written with the locale's decimal mark and digits, its signs where asked, and the
// given exponent mark.
QString spell(std::string_view cForm, const QLocale& locale, bool localeSigns, const QString& exponent) {
    QString text;
    for (const char c : cForm) {
        switch (c) {
        case '.':
            text += locale.decimalPoint();
            break;
        case '-':
            text += localeSigns ? locale.negativeSign() : QStringLiteral("-");
            break;
        case '+':
            text += localeSigns ? locale.positiveSign() : QStringLiteral("+");
            break;
        case 'e':
            text += exponent;
            break;
        default: {
            const QString digit = localeDigit(locale, c - '0');
            text += digit.isEmpty() ? QString(QChar(c)) : digit;
        }
        }
    }
    return text;
}

// Half-way between FLT_MAX and the next power of two: from here on the nearest float is infinity.
constexpr double kFloatRoundingLimit = 0x1.ffffffp127;

// The first spelling of `cForm` in the locale that `readsBack` accepts. Qt 6.4 cannot read back some
// locales' own signs and exponents (Arabic ones, Colognian "×10^", for instance), so those fall back to
// plain ones, which it does read: the shown text must always convert back.
template <typename ReadsBack>
std::optional<QString> showable(std::string_view cForm, const QLocale& locale, ReadsBack readsBack) {
    for (const bool localeSigns : {true, false}) {
        for (const QString& exponent : {locale.exponential(), QStringLiteral("E"), QStringLiteral("e")}) {
            QString text = spell(cForm, locale, localeSigns, exponent);
            if (readsBack(text))
                return text;
        }
    }
    return std::nullopt;
}

} // namespace

QString formatLocaleInt16(int16_t value, const QLocale& locale) {
    char buffer[16];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, int(value)).ptr;
    const std::string_view cForm(buffer, size_t(end - buffer));
    return showable(cForm, locale,
                    [&](const QString& text) { return parseLocaleInt16(text, locale) == value; })
        .value_or(QString::fromLatin1(cForm.data(), qsizetype(cForm.size())));
}

QString formatLocaleFloat(float value, const QLocale& locale) {
    const auto readsBack = [&](const QString& text) {
        const auto back = parseLocaleFloat(text, locale);
        return back && std::bit_cast<uint32_t>(*back) == std::bit_cast<uint32_t>(value);
    };
    // to_chars gives the shortest digits that read back to this float; the widened double would show
    // 0.32499998807907104 for 0.325. Where no exponent spelling reads back, the fixed form has none.
    char buffer[128]; // the fixed form of the smallest float is 47 characters
    auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    if (auto text = showable(std::string_view(buffer, size_t(end - buffer)), locale, readsBack))
        return *text;
    end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed).ptr;
    const std::string_view fixed(buffer, size_t(end - buffer));
    return showable(fixed, locale, readsBack)
        .value_or(QString::fromLatin1(fixed.data(), qsizetype(fixed.size())));
}

std::optional<int16_t> roundToInt16(double value) {
    const double below = std::floor(value);
    const double fraction = value - below;
    double rounded = below + 1;
    if (fraction < 0.5 || (fraction == 0.5 && std::fmod(below, 2.0) == 0.0))
        rounded = below;
    if (rounded < std::numeric_limits<int16_t>::min() || rounded > std::numeric_limits<int16_t>::max())
        return std::nullopt;
    return int16_t(rounded);
}

std::optional<int16_t> parseLocaleInt16(const QString& text, const QLocale& locale) {
    const auto d = parseLocaleDouble(text, locale);
    if (!d || !(*d > -32769.0 && *d < 32768.0))
        return std::nullopt;
    return roundToInt16(*d);
}

std::optional<float> parseLocaleFloat(const QString& text, const QLocale& locale) {
    const auto d = parseLocaleDouble(text, locale);
    if (!d)
        return std::nullopt;
    // Rounding the decimal straight to float; going through the double could round twice.
    if (const auto c = toCForm(text, locale)) {
        float f = 0;
        const auto [ptr, ec] = std::from_chars(c->data(), c->data() + c->size(), f);
        if (ptr == c->data() + c->size()) {
            if (ec == std::errc())
                return f;
            if (ec == std::errc::result_out_of_range && std::fabs(*d) < 1.0)
                return float(*d); // too small for a float: it rounds to zero
            if (ec == std::errc::result_out_of_range)
                return std::nullopt;
        }
    }
    if (!(std::fabs(*d) < kFloatRoundingLimit))
        return std::nullopt;
    // Between FLT_MAX and the limit the nearest float is FLT_MAX; casting such a double is not defined.
    if (std::fabs(*d) > double(std::numeric_limits<float>::max()))
        return std::copysign(std::numeric_limits<float>::max(), float(*d > 0 ? 1 : -1));
    return float(*d);
}
