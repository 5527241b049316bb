/*
 * Runs the program from the command line to its exit code, with a window or without one. The
 * headless question is settled first, because it decides which Qt application object is created
 * and whether a frontend, help views and a window exist. The frontend and help views are installed
 * before Application starts and taken out after its shutdown, on the failed path as on the normal
 * one.
 */
#include "platform/SignalWatcher.h"
#include "shell/Clock.h"
#include "app/Application.h"
#include "app/SettingsDialogHooks.h"
#include "app/StartChecks.h"
#include "shell/help/DynamicHelp.h"
#include "shell/views/DynamicHelpViews.h"
#include "shell/views/MainWindow.h"
#include "shell/views/WidgetFrontend.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>

#include <clocale>
#include <cstdio>
#include <memory>

namespace {
// Reads argv by hand because the answer is needed before a Qt application object exists to parse
// it. Without a display, QT_QPA_PLATFORM set to offscreen still counts as a windowed run, while
// the option wins over everything.
bool wantsHeadless(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--headless") == 0)
            return true;
    }
    return qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
           && qEnvironmentVariable("QT_QPA_PLATFORM") != QLatin1String("offscreen");
}

void printLine(const QString& text)
{
    std::printf("%s\n", text.toLocal8Bit().constData());
    std::fflush(stdout);
}
}  // namespace

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "");
    const bool headless = wantsHeadless(argc, argv);
    // The help window's browser shares the widgets' graphics contexts.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    std::unique_ptr<QCoreApplication> app = headless ? std::make_unique<QCoreApplication>(argc, argv)
                                                     : std::make_unique<QApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("talu"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TALU_VERSION_TEXT));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Talu keeps the register of alarm-transmission devices that report their changing addresses."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption({QStringLiteral("headless"), QStringLiteral("Run without a window, also when a display is present.")});
    // Ends the process itself for help, version and unknown options. The headless option is
    // registered so that it is accepted here; its effect was settled above.
    parser.process(*app);

    SystemClock clock;
    std::unique_ptr<WidgetFrontend> widgetFrontend;
    std::unique_ptr<DynamicHelpViews> helpViews;
    if (!headless) {
        widgetFrontend = std::make_unique<WidgetFrontend>();
        InstallFrontend(widgetFrontend.get());
        helpViews = std::make_unique<DynamicHelpViews>(clock);
        InstallHelpWindowHost(helpViews.get());
    }

    // Declared after the clock and the frontend objects, so it is destroyed before them.
    Application talu(clock);
    if (!headless)
        ConnectFirstRunDialogs(talu);
    SignalWatcher signalWatcher;
    QObject::connect(&signalWatcher, &SignalWatcher::stopRequested, app.get(), [&app, &talu]() {
        talu.requestStop();
        app->quit();
    });

    if (!talu.start()) {
        talu.shutdown();
        InstallHelpWindowHost(nullptr);
        InstallFrontend(nullptr);
        // A start that ends by a check is not an error of the program.
        return talu.startResult() == StartResult::UnexpectedFailure ? 1 : 0;
    }
    for (const QString& line : talu.locationReport())
        printLine(line);

    std::unique_ptr<MainWindow> window;
    if (!headless) {
        window = std::make_unique<MainWindow>();
        QObject::connect(window.get(), &MainWindow::closed, app.get(), [&app]() { app->quit(); });
        window->show();
    }
    const int exitCode = app->exec();
    // The window goes before the shutdown, and the installed pointers are cleared while the
    // objects behind them still exist.
    window.reset();
    talu.shutdown();
    InstallHelpWindowHost(nullptr);
    InstallFrontend(nullptr);
    return exitCode;
}
