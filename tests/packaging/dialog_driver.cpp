// Drives an installed lintra or quarnel from inside, loaded with LD_PRELOAD: opens Options, presses OK in the
// parameters dialog, then Exit. The install test runs the real installed program this way, without a display.
#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const QString& what) {
    std::fprintf(stderr, "dialog driver: %s\n", what.toLocal8Bit().constData());
    std::fflush(stderr);
    std::_Exit(3);
}

void say(const char* step) {
    std::fprintf(stderr, "dialog driver: %s\n", step);
    std::fflush(stderr);
}

QWidget* mainWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("quarnelcode") && w->isVisible())
            return w;
    return nullptr;
}

// Any message box means the run went wrong (a failed save, an error): say what it shows and stop.
void watchForMessages() {
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            fail(QStringLiteral("a message box opened: ") + box->text());
    });
    timer->start(20);
}

void pressOkWhenOpen(int triesLeft) {
    QWidget* dialog = QApplication::activeModalWidget();
    if (!dialog || dialog->objectName() != QLatin1String("Parametri")) {
        if (triesLeft == 0)
            fail(QStringLiteral("the parameters dialog did not open"));
        QTimer::singleShot(20, qApp, [triesLeft] { pressOkWhenOpen(triesLeft - 1); });
        return;
    }
    auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("Command1"));
    if (!ok)
        fail(QStringLiteral("the parameters dialog has no OK button"));
    say("OK");
    ok->click();
}

void drive(int triesLeft) {
    QWidget* window = mainWindow();
    if (!window) {
        if (triesLeft == 0)
            fail(QStringLiteral("no main window appeared"));
        QTimer::singleShot(20, qApp, [triesLeft] { drive(triesLeft - 1); });
        return;
    }
    auto* options = window->findChild<QAction*>(QStringLiteral("mopz"));
    auto* exit = window->findChild<QPushButton*>(QStringLiteral("Command4"));
    if (!options || !exit)
        fail(QStringLiteral("the main window has no Options entry or Exit button"));
    watchForMessages();
    QTimer::singleShot(0, qApp, [] { pressOkWhenOpen(500); });
    say("Options");
    // Modal: returns when the dialog has closed.
    options->trigger();
    say("Exit");
    exit->click();
}

// Runs as the application object is made; the driving starts once its event loop runs.
void start() {
    QTimer::singleShot(0, qApp, [] { drive(500); });
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(start)
