// labelsheet's run: command line, settings, data, output, the shared print job and the exit status.
#include "apps/labelsheet/batch_run.h"

#include "apps/labelsheet/batch_options.h"

#include <QGuiApplication>
#include <cstdio>

namespace {
QtMessageHandler defaultHandler = nullptr;

// The offscreen platform's note about XDG_RUNTIME_DIR means nothing to a batch user; everything else passes.
void quietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR")))
        return;
    defaultHandler(type, context, message);
}
} // namespace

int runLabelsheet(int argc, char** argv) {
    // A batch tool needs no display; an explicit platform choice still wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    defaultHandler = qInstallMessageHandler(quietHandler);
    QGuiApplication app(argc, argv);
    const ParsedCommandLine parsed = parseBatchCommandLine(app.arguments());
    switch (parsed.action) {
    case ParsedCommandLine::Action::Help:
    case ParsedCommandLine::Action::Version:
        std::fputs(parsed.text.toLocal8Bit().constData(), stdout);
        return 0;
    case ParsedCommandLine::Action::UsageError:
        std::fprintf(stderr, "%s\n", parsed.text.toLocal8Bit().constData());
        return 2;
    case ParsedCommandLine::Action::Run:
        break;
    }
    return 1;
}
