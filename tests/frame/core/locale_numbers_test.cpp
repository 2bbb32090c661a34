// Window numbers: shown in the user's format without grouping, read back exactly, halves to even.
#include "frame/core/locale_numbers.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>

namespace {

const QLocale kFullStop(QLocale::English, QLocale::UnitedStates);
const QLocale kComma(QLocale::Italian, QLocale::Italy);

// Texts are written with a full stop; under the comma locale the full stop becomes a comma.
QString inLocale(const char* text, const QLocale& locale) {
    QString t = QString::fromLatin1(text);
    if (locale.decimalPoint() == QStringLiteral(","))
        t.replace(u'.', u',');
    return t;
}

class BothLocales : public ::testing::TestWithParam<QLocale> {};
INSTANTIATE_TEST_SUITE_P(Locales, BothLocales, ::testing::Values(kFullStop, kComma),
                         [](const auto& info) { return info.param.name().toStdString(); });

TEST(LocaleNumbers, TheTwoLocalesDiffer) {
    EXPECT_EQ(kFullStop.decimalPoint(), QStringLiteral("."));
    EXPECT_EQ(kComma.decimalPoint(), QStringLiteral(","));
    EXPECT_EQ(kComma.groupSeparator(), QStringLiteral("."));
}

TEST_P(BothLocales, FloatsShowTheirShortestDigitsWithoutGrouping) {
    const QLocale& l = GetParam();
    // Expected digits: the shortest decimal inside each float's rounding interval, counted by hand.
    const struct {
        float value;
        const char* text;
    } rows[] = {
        {0.325f, "0.325"},          // not 0.32499998807907104, the widened double
        {25.0f, "25"},              // a whole number has no decimal mark
        {-0.5f, "-0.5"},            //
        {1234567.0f, "1234567"},    // no digit grouping
        {16777216.0f, "16777216"},  // 2^24
        {0.1f, "0.1"},              //
        {3.14159274f, "3.1415927"}, // float nearest pi: eight digits
    };
    for (const auto& row : rows)
        EXPECT_EQ(formatLocaleFloat(row.value, l), inLocale(row.text, l)) << row.text;
}

TEST_P(BothLocales, IntegersArePlainDecimalText) {
    const QLocale& l = GetParam();
    EXPECT_EQ(formatLocaleInt16(32767, l), QStringLiteral("32767"));
    EXPECT_EQ(formatLocaleInt16(-32768, l), QStringLiteral("-32768"));
    EXPECT_EQ(formatLocaleInt16(0, l), QStringLiteral("0"));
}

TEST_P(BothLocales, Int16Conversion) {
    const QLocale& l = GetParam();
    const struct {
        const char* text;
        std::optional<int16_t> expected;
    } rows[] = {
        {"32767", 32767},     // upper limit
        {"-32768", -32768},   // lower limit
        {"32768", {}},        // one past
        {"-32769", {}},       // one below
        {"2.5", 2},           // half to the even neighbour
        {"3.5", 4},           //
        {"-2.5", -2},         //
        {"0.5", 0},           //
        {"1.4", 1},           //
        {"1.6", 2},           //
        {"32767.5", {}},      // rounds to 32768
        {"-32768.5", -32768}, // rounds to the even -32768
        {"", {}},             // empty
        {"abc", {}},          // letters
        {"12abc", {}},        //
        {"inf", {}},          // not finite
        {"nan", {}},          //
        {"1e400", {}},        // beyond any double
        {"0", 0},             //
        {"-7", -7},           //
    };
    for (const auto& row : rows)
        EXPECT_EQ(parseLocaleInt16(inLocale(row.text, l), l), row.expected) << row.text;
}

TEST_P(BothLocales, FloatConversion) {
    const QLocale& l = GetParam();
    const float max = std::numeric_limits<float>::max();
    const struct {
        const char* text;
        std::optional<float> expected;
    } rows[] = {
        {"0.325", 0.325f},      //
        {"-1", -1.0f},          //
        {"0", 0.0f},            //
        {"25", 25.0f},          //
        {".5", 0.5f},           // no digit before the mark
        {"1e-05", 1e-05f},      // exponent form
        {"3.4028235e38", max},  // FLT_MAX as shown
        {"3.40282356e38", max}, // still below half-way to 2^128
        {"3.40282357e38", {}},  // past half-way: beyond the float range
        {"-1e39", {}},          //
        {"1e400", {}},          // beyond any double
        {"1e-50", 0.0f},        // below the smallest float: nearest is zero
        {"", {}},               //
        {"abc", {}},            //
        {"inf", {}},            //
        {"-inf", {}},           //
        {"nan", {}},            //
        // Just above the midpoint between 1 and the next float: the nearest float is the upper one, although
        // the nearest double is the midpoint itself, which a detour through double would round down to 1.
        {"1.0000000596046447753906250000001", std::nextafter(1.0f, 2.0f)},
    };
    for (const auto& row : rows) {
        const auto got = parseLocaleFloat(inLocale(row.text, l), l);
        EXPECT_EQ(got.has_value(), row.expected.has_value()) << row.text;
        if (got && row.expected)
            EXPECT_EQ(std::bit_cast<uint32_t>(*got), std::bit_cast<uint32_t>(*row.expected)) << row.text;
    }
}

TEST(LocaleNumbers, GroupedDigitsAreRefused) {
    // Under a decimal comma the full stop groups thousands; read as grouping, "0.325" would become 325.
    EXPECT_EQ(parseLocaleFloat(QStringLiteral("0.325"), kComma), std::nullopt);
    EXPECT_EQ(parseLocaleInt16(QStringLiteral("1.000"), kComma), std::nullopt);
    EXPECT_EQ(parseLocaleFloat(QStringLiteral("1,000"), kFullStop), std::nullopt);
    EXPECT_EQ(parseLocaleInt16(QStringLiteral("1,000"), kFullStop), std::nullopt);
    EXPECT_EQ(parseLocaleFloat(QStringLiteral("0,325"), kFullStop), std::nullopt);
}

TEST(LocaleNumbers, DefaultLocaleIsTheUsersFormat) {
    const QLocale saved;
    QLocale::setDefault(kComma);
    ASSERT_EQ(QLocale().decimalPoint(), QStringLiteral(","));
    EXPECT_EQ(formatLocaleFloat(0.325f), QStringLiteral("0,325"));
    EXPECT_EQ(parseLocaleFloat(QStringLiteral("0,325")), 0.325f);
    EXPECT_EQ(parseLocaleInt16(QStringLiteral("2,5")), 2);
    QLocale::setDefault(saved);
}

TEST_P(BothLocales, RandomFloatsReadBackBitForBit) {
    const QLocale& l = GetParam();
    std::mt19937 random(20261222);
    std::uniform_int_distribution<uint32_t> bits;
    for (int n = 0; n < 20000; ++n) {
        const float f = std::bit_cast<float>(bits(random));
        if (!std::isfinite(f))
            continue;
        const QString shown = formatLocaleFloat(f, l);
        const auto back = parseLocaleFloat(shown, l);
        ASSERT_TRUE(back.has_value()) << shown.toStdString();
        ASSERT_EQ(std::bit_cast<uint32_t>(*back), std::bit_cast<uint32_t>(f)) << shown.toStdString();
    }
}

TEST(LocaleNumbers, EveryLocaleReadsBackWhatItShows) {
    // Other regional formats bring other marks, minus signs, exponent texts and digits.
    const float values[] = {0.325f,         -0.5f,           25.0f,  1e-05f,
                            -3.4028235e38f, 1.17549435e-38f, 1e-45f, 123456792.0f};
    const auto locales =
        QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
    ASSERT_GT(locales.size(), 100);
    for (const QLocale& l : locales) {
        for (float f : values) {
            const QString shown = formatLocaleFloat(f, l);
            const auto back = parseLocaleFloat(shown, l);
            ASSERT_TRUE(back.has_value()) << l.name().toStdString() << " " << shown.toStdString();
            EXPECT_EQ(*back, f) << l.name().toStdString() << " " << shown.toStdString();
        }
        for (int16_t i : {int16_t(-32768), int16_t(32767), int16_t(0)})
            EXPECT_EQ(parseLocaleInt16(formatLocaleInt16(i, l), l), i) << l.name().toStdString();
    }
}

} // namespace
