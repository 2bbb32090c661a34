// Numbers as the windows show and read them: the user's regional format, never digit grouping.
#pragma once

#include <QLocale>
#include <QString>
#include <cstdint>
#include <optional>

// Plain decimal integer text in `locale` (no grouping), which parseLocaleInt16 reads back.
QString formatLocaleInt16(int16_t value, const QLocale& locale = QLocale());
// The shortest text in `locale` that parseLocaleFloat reads back to the very same float.
QString formatLocaleFloat(float value, const QLocale& locale = QLocale());

// `value` rounded to the nearest integer, a half going to the even neighbour, as the parameters dialog and
// the settings reader round counts; nothing outside -32768..32767 after rounding.
std::optional<int16_t> roundToInt16(double value);

// A locale number rounded to the nearest integer, a half going to the even neighbour; nothing when the text
// is empty, not a number (grouped digits, inf and nan included) or outside -32768..32767 after rounding.
std::optional<int16_t> parseLocaleInt16(const QString& text, const QLocale& locale = QLocale());
// A locale number rounded to the nearest float; nothing when the text is empty, not a finite number
// (grouped digits included) or beyond the float range.
std::optional<float> parseLocaleFloat(const QString& text, const QLocale& locale = QLocale());
