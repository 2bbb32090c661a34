// Why quarnel skips a data line, and the check digit an accepted line should end with; the filter stays
// silent.
#pragma once

#include <QString>
#include <QStringView>
#include <optional>

// Why filterGtin13Line (or filterGtin13LineAddingCheckDigit) skips `line` ("12 characters after trimming
// spaces, not 13", ...), or nothing when it accepts the line.
std::optional<QString> gtin13SkipReason(const QString& line, bool addingCheckDigit = false);

// For an accepted 13-digit text whose last digit is wrong, the digit it should have; otherwise nothing.
std::optional<int> gtin13ExpectedCheckDigit(QStringView text);
