// Start-up: process-wide settings, the main window with its stored settings and language,
// the event loop; at its end the window closes the connection and writes its settings.

#include "ui/MainWindow.h"

#include <QApplication>
#include <QMessageBox>

#include <exception>
#include <memory>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(TKVServMainF::AppTitle());
    QApplication::setApplicationVersion(QStringLiteral(KORVEL_VERSION_TEXT));
    int result = 1;
    try {
        auto window = std::make_unique<TKVServMainF>();
        window->show();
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
