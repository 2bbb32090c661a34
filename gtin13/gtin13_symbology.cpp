// GTIN-13 labels: the symbology plug-in of quarnel.
#include "gtin13/gtin13_symbology.h"

namespace {
class Gtin13Symbology final : public Symbology {
public:
    std::optional<QString> filterLine(const QString&) const override { return std::nullopt; }
    void composeLabel(const QString&, LabelContext&) const override {}
};
} // namespace

const Symbology& gtin13Symbology() {
    static const Gtin13Symbology instance;
    return instance;
}
