#include "app/Application.h"
#include "app/ApplicationActions.h"
#include "app/StartChecks.h"
#include "app/views/MainWindow.h"
#include "app/views/MainWindowHooks.h"
#include "app/views/SettingsDialogHooks.h"
#include "app/views/SystemLibraryLeaks.h"
#include "platform/SignalWatcher.h"
#include "register/DeviceTable.h"
#include "register/db/DeviceDatabase.h"
#include "shell/Clock.h"
#include "shell/CurrentFrontend.h"
#include "shell/FileReplace.h"
#include "shell/help/DynamicHelp.h"
#include "shell/views/DynamicHelpViews.h"
#include "shell/views/StandardButtonTexts.h"
#include "shell/views/WidgetFrontend.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {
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

void printError(const QString& text)
{
    QString line = text;
    line.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}
}  // namespace

int main(int argc, char** argv)
{
    // Without TZ the C library reads the system's zone file again at every
    // local-time conversion (a file look-up per applied row and log line);
    // naming that file reads it once. An empty or other TZ is left alone.
    if (!qEnvironmentVariableIsSet("TZ"))
        qputenv("TZ", ":/etc/localtime");
    std::setlocale(LC_ALL, "");
    keepNewFilesFromOthers();
    const bool headless = wantsHeadless(argc, argv);
    // The help window's browser shares the widgets' graphics contexts.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    std::unique_ptr<QCoreApplication> app;
    if (headless) {
        app = std::make_unique<QCoreApplication>(argc, argv);
    } else {
        [[maybe_unused]] const SystemLibraryAllocations graphicsDriver;
        app = std::make_unique<QApplication>(argc, argv);
    }
    QCoreApplication::setApplicationName(QStringLiteral("talu"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TALU_VERSION_TEXT));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Talu keeps the register of alarm-transmission devices that report their changing addresses."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption({QStringLiteral("headless"), QStringLiteral("Run without a window, also when a display is present.")});
    parser.process(*app);

    SystemClock clock;
    std::unique_ptr<WidgetFrontend> widgetFrontend;
    StandardButtonTexts buttonTexts;
    std::unique_ptr<DynamicHelpViews> helpViews;
    if (!headless) {
        widgetFrontend = std::make_unique<WidgetFrontend>();
        installFrontend(widgetFrontend.get());
        QCoreApplication::installTranslator(&buttonTexts);
        helpViews = std::make_unique<DynamicHelpViews>(clock);
        installHelpWindowHost(helpViews.get());
    }

    Application talu(clock);
    ApplicationActions actions(talu, clock);
    // The window fills in its steps of the start-up and the shutdown; it
    // observes the table, so it goes before the program's owner does.
    std::unique_ptr<MainWindow> window;
    if (!headless) {
        // The program ends with the main window, not with the last window
        // shown (the main window hides while it sits in the tray).
        QApplication::setQuitOnLastWindowClosed(false);
        window = std::make_unique<MainWindow>(talu.devices(), clock, mainWindowServices(talu));
        connectMainWindow(talu, *window);
        connectActionDialogs(actions, talu, *window);
        connectFirstRunDialogs(talu);
        QObject::connect(window.get(), &MainWindow::closed, app.get(), [&app, &talu]() {
            talu.setStopReason(QStringLiteral("the main window was closed"));
            app->quit();
        });
    }
    SignalWatcher signalWatcher;
    QObject::connect(&signalWatcher, &SignalWatcher::stopRequested, app.get(), [&app, &talu](int signalNumber) {
        talu.setStopReason(QStringLiteral("signal %1 (%2)").arg(signalNumber).arg(QString::fromLocal8Bit(strsignal(signalNumber))));
        talu.requestStop();
        app->quit();
    });

    if (!talu.start()) {
        talu.shutdown();
        window.reset();
        installHelpWindowHost(nullptr);
        installFrontend(nullptr);
        // A service manager sees the ended start as a failure, and why. The
        // stop asked for during a first-run dialog is no failure.
        const int result = talu.startResult();
        if (result == StartResult::Passed)
            return 0;
        const QString reason = talu.startValues().endReason;
        if (!reason.isEmpty())
            printError(QStringLiteral("talu: ") + reason);
        return result == StartResult::UnexpectedFailure || result == StartResult::SettingInvalid ? 1 : result;
    }
    for (const QString& line : talu.locationReport())
        printLine(line);

    if (window)
        window->show();
    const int exitCode = app->exec();
    talu.shutdown();
    window.reset();
    installHelpWindowHost(nullptr);
    installFrontend(nullptr);
    return exitCode;
}
