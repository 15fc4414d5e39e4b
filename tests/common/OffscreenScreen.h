#pragma once
// Widget tests on the offscreen platform with a screen of a given size (the platform's own is
// 800 x 600, smaller than a docked window needs). Only the offscreen platform is configured;
// a test run on a real display keeps its screens.

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QScreen>
#include <QWidget>
#include <QtTest>

#include <algorithm>

inline void UseOffscreenScreen(int width, int height) {
    if (qgetenv("QT_QPA_PLATFORM") != "offscreen")
        return;
    const QString path =
        QDir::temp().filePath(QStringLiteral("korvel-offscreen-%1x%2.json").arg(width).arg(height));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    file.write(QStringLiteral("{\"screens\":[{\"name\":\"test\",\"x\":0,\"y\":0,\"width\":%1,"
                              "\"height\":%2,\"logicalDpi\":96,\"logicalBaseDpi\":96,\"dpr\":1}]}")
                   .arg(width)
                   .arg(height)
                   .toUtf8());
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + path.toLocal8Bit());
}

#define KORVEL_TEST_MAIN_WITH_SCREEN(TestObject, width, height)                                    \
    int main(int argc, char** argv) {                                                              \
        UseOffscreenScreen(width, height);                                                         \
        QApplication app(argc, argv);                                                              \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                   \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }

// Makes the window the active one without a window manager (Xvfb has none; offscreen needs
// none): shortcuts of the window context then reach it.
inline bool MakeActive(QWidget* window) {
    QApplication::setActiveWindow(window);
    return QTest::qWaitFor([window] { return QApplication::activeWindow() == window; }, 2000);
}

// A main panel width that leaves room for a docked area of dockWidth on the window's screen
// (the real display's screen may be smaller than the offscreen one).
inline int PanelWidthThatFits(const QWidget& window, int wanted, int minimum, int dockWidth) {
    const int frame = window.frameGeometry().width() - window.width();
    const int room = window.screen()->availableGeometry().width() - frame - dockWidth;
    return std::max(minimum, std::min(wanted, room));
}
