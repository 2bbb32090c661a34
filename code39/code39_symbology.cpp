// Code 39 labels: the symbology plug-in of lintra.
#include "code39/code39_symbology.h"

namespace {
class Code39Symbology final : public Symbology {
public:
    std::optional<QString> filterLine(const QString&) const override { return std::nullopt; }
    void composeLabel(const QString&, LabelContext&) const override {}
};
} // namespace

const Symbology& code39Symbology() {
    static const Code39Symbology instance;
    return instance;
}
