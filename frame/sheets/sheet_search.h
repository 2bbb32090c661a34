// Finding sheets as a user asks for them: words in any order against the maker, the codes, the description
// and the name; a label size "70 x 37"; a pack's code with its count ("L7160-100").
#pragma once

#include "frame/sheets/sheet_catalogue.h"

#include <QString>
#include <QStringList>
#include <vector>

class SheetQuery {
public:
    // "avery 5160", "Herma 4608", "70x37", "70 x 37 mm", "zweckform 70 x 37"; case-blind.
    static SheetQuery parse(const QString& text);
    // Every word matches one of the entry's maker, codes, description or name, and every size its label
    // within 0.5 mm. A word that is a number matches a whole number there, never digits inside another
    // figure; a word with a pack's suffix also matches as the code without it.
    bool matches(const SheetEntry& entry) const;

private:
    struct Size {
        double widthMm, heightMm;
    };
    QStringList words_;
    std::vector<Size> sizes_;
};

// "L7160-100" -> "L7160": a code with a pack's count after a hyphen; empty when `code` has none.
QString withoutPackSuffix(const QString& code);
