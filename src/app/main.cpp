// Start-up: process-wide settings, the start-up options, the main window with its stored
// settings and language, the event loop; at its end the window closes the connection and
// writes its settings.

#include "resources/RuntimeFolder.h"
#include "resources/StringTable.h"
#include "session/DeviceSession.h"
#include "ui/MainWindow.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>

namespace {

struct StartOptions {
    QString port;      // empty: no port is opened at start
    int language = -1; // the language item; -1: the stored one
};

// Parses the options; exits for --help, --version and bad input (with a clear message).
StartOptions ParseOptions(const QApplication& app) {
    QCommandLineParser parser;
    parser.setApplicationDescription(TKVServMainF::AppTitle());
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption port(QStringLiteral("port"), LoadText(705),
                                  QStringLiteral("auto|usb|PATH"));
    const QCommandLineOption lang(QStringLiteral("lang"), LoadText(706), QStringLiteral("en|bg"));
    parser.addOption(port);
    parser.addOption(lang);
    parser.process(app);

    StartOptions options;
    options.port = parser.value(port).trimmed();
    if (parser.isSet(lang)) {
        const QString value = parser.value(lang).trimmed().toLower();
        if (value == QLatin1String("en"))
            options.language = 1;
        else if (value == QLatin1String("bg"))
            options.language = 0;
        else {
            std::fprintf(stderr, "%s\n", qPrintable(LoadText(707).arg(parser.value(lang))));
            std::exit(2);
        }
    }
    return options;
}

// --help and --version print and end; they must work where no display is (ssh, build machines
// making the manual page), so they need no real window system.
void PrintOnlyWithoutDisplay(int argc, char** argv) {
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM") || qEnvironmentVariableIsSet("DISPLAY") ||
        qEnvironmentVariableIsSet("WAYLAND_DISPLAY"))
        return;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0 ||
            std::strcmp(a, "--version") == 0 || std::strcmp(a, "-v") == 0 ||
            std::strcmp(a, "--help-all") == 0) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
            return;
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    EnsureRuntimeFolder();
    PrintOnlyWithoutDisplay(argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(TKVServMainF::AppTitle());
    QApplication::setApplicationVersion(QStringLiteral(KORVEL_VERSION_TEXT));
    // Ties the window to its desktop entry and icon (Wayland's app id, task bars); in a build
    // folder the icon theme has no such icon and the window keeps the default one.
    QGuiApplication::setDesktopFileName(QStringLiteral(KORVEL_DESKTOP_ID));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("korvel-service")));
    const StartOptions options = ParseOptions(app);
    int result = 1;
    try {
        auto window = std::make_unique<TKVServMainF>();
        // Request numbers go on from where the last run on this machine left off.
        window->Session().ContinueSequenceNumbers();
        if (options.language >= 0)
            window->ChooseLanguage(options.language);
        window->show();
        if (!options.port.isEmpty()) {
            // Once the event loop runs: opening waits for the device's answers.
            TKVServMainF* shown = window.get();
            QTimer::singleShot(0, shown,
                               [shown, port = options.port] { shown->OpenPortAtStart(port); });
        }
        result = app.exec();
        // The close steps have run when the window closed; destruction writes the settings.
        window.reset();
    } catch (const std::exception& e) {
        QMessageBox::critical(nullptr, TKVServMainF::AppTitle(), QString::fromLocal8Bit(e.what()));
    } catch (...) {
        QMessageBox::critical(nullptr, TKVServMainF::AppTitle(), QString());
    }
    return result;
}
