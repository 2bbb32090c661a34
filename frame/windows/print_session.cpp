// The print document of one run: the printing code says how to complete it, the program's end does it.
#include "frame/windows/print_session.h"

#include <utility>

namespace {
std::function<void()> documentFinisher;
} // namespace

void setDocumentFinisher(std::function<void()> finisher) {
    documentFinisher = std::move(finisher);
}

void finishDocument() {
    // Taken out first, so a finisher that throws is not run a second time.
    auto finisher = std::exchange(documentFinisher, nullptr);
    if (finisher)
        finisher();
}
