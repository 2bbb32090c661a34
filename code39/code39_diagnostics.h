// Why lintra skips a data line, and what on an accepted line will not scan; the filter stays silent.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// Why filterCode39Line skips `line`, or nothing when it accepts the line.
std::optional<QString> code39SkipReason(const QString& line);

// One message per character of a filtered line that the Code 39 table lacks: it is drawn as one blank module,
// so the symbol will not scan. With a limit, at most that many, then one message counting the others (a
// line of millions of such characters must not make millions of messages).
QStringList code39UnencodableCharacters(const QString& filtered, qsizetype limit = -1);
