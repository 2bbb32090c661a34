// What every fuzz target that draws needs: one offscreen application for the process, and a check that
// stops the run with its reason, so libFuzzer keeps the input.
#pragma once

#include "frame/printing/fonts.h"

#include <QGuiApplication>
#include <QString>
#include <cstdio>
#include <cstdlib>

// Made at the first call and kept: Qt's fonts need an application, and making one per input is slow.
inline QGuiApplication& fuzzApplication(const char* name) {
    static int argc = 1;
    static char* argv[] = {const_cast<char*>(name), nullptr};
    static QGuiApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        auto* a = new QGuiApplication(argc, argv);
        installFontSubstitutions();
        return a;
    }();
    return *app;
}

// Aborts with "TARGET: WHAT DETAIL" when `condition` fails.
inline void fuzzRequire(const char* target, bool condition, const char* what, const QString& detail = {}) {
    if (!condition) {
        std::fprintf(stderr, "%s: %s %s\n", target, what, qPrintable(detail));
        std::abort();
    }
}
