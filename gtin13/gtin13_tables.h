// GTIN-13 encoding tables: the first-digit parity table, the digit patterns of number sets A, B and C, and
// the check digit.
#pragma once

#include <QString>
#include <QStringView>
#include <array>
#include <cstdint>

// One row of the first-digit parity table: the leading digit and the number sets of the six left-half
// digits, "O" for set A (odd parity), "E" for set B (even parity).
struct ParityRow {
    const char* firstDigit;
    const char* parityPattern;
};

// One digit with its three 7-module patterns, leftmost module first, "1" dark, "0" light.
struct DigitRow {
    const char* digit;
    const char* setA;
    const char* setB;
    const char* setC;
};

// Leading-digit table of ISO/IEC 15420 (EAN-13), set A written "O" and set B written "E".
inline constexpr std::array<ParityRow, 10> kParityTable{{
    // first   left-half number sets
    {"0", "OOOOOO"},
    {"1", "OOEOEE"},
    {"2", "OOEEOE"},
    {"3", "OOEEEO"},
    {"4", "OEOOEE"},
    {"5", "OEEOOE"},
    {"6", "OEEEOO"},
    {"7", "OEOEOE"},
    {"8", "OEOEEO"},
    {"9", "OEEOEO"},
}};
static_assert(kParityTable.size() == 10, "one row per leading digit 0-9");

// Number sets A, B (left half) and C (right half) of ISO/IEC 15420: C is A inverted, B is C reversed.
inline constexpr std::array<DigitRow, 10> kDigitTable{{
    // digit  set A      set B      set C
    {"0", "0001101", "0100111", "1110010"},
    {"1", "0011001", "0110011", "1100110"},
    {"2", "0010011", "0011011", "1101100"},
    {"3", "0111101", "0100001", "1000010"},
    {"4", "0100011", "0011101", "1011100"},
    {"5", "0110001", "0111001", "1001110"},
    {"6", "0101111", "0000101", "1010000"},
    {"7", "0111011", "0010001", "1000100"},
    {"8", "0110111", "0001001", "1001000"},
    {"9", "0001011", "0010111", "1110100"},
}};
static_assert(kDigitTable.size() * 3 == 30, "thirty digit patterns: ten digits in three number sets");

// Stores the parity row of firstCharacter in parityPattern when it is exactly one of "0".."9";
// any other text leaves parityPattern as it was.
void SetParity(const QString& firstCharacter, QString& parityPattern);
void SetParity(QStringView firstCharacter, QString& parityPattern);

// The 7-module pattern of character c at 1-based position (2..13) of the line: set C right of position 7,
// set A where parityPattern's letter position - 1 is "O", set B otherwise (also when the pattern is empty).
// A character other than exactly "0".."9" gives the empty pattern.
QString DigitPattern(const QString& c, int16_t position, const QString& parityPattern);
QString DigitPattern(QStringView c, int16_t position, const QString& parityPattern);
// The same pattern as a view of the table's text, valid on this thread: no string changes hands.
QStringView digitPatternView(QStringView c, int16_t position, QStringView parityPattern);

// The GS1 check digit of 12 digits: weights 1 and 3 alternating from the left, sum rounded up to ten.
int gtin13CheckDigit(QStringView first12);
