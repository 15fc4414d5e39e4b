// Loading, editing and saving scripts in the real window (offscreen): how long "Load script from
// file" keeps the window busy for a settings file, for a file at the size limit made of many
// lines and of one single line, and what one keystroke and one save cost at that size.
//
//   bench_script_load

#include "QuietDialogs.h"
#include "config/LinesFile.h"
#include "firmware/ScriptDocument.h"
#include "firmware/ScriptTransfer.h"
#include "resources/SettingsLocation.h"
#include "ui/MainWindow.h"
#include "ui/OperatorDialogs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <cstdio>

namespace {

bool WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray SettingsLines(qint64 atMost) {
    QByteArray out;
    for (int i = 0;; ++i) {
        const QByteArray line = "$$155," + QByteArray::number(i % 65536) + ",+359888" +
                                QByteArray::number(100000 + i % 900000) + ",1," +
                                QByteArray::number(1 + i % 495) + "\r\n";
        if (out.size() + line.size() > atMost)
            return out;
        out += line;
    }
}

void Measure(TKVServMainF& w, const char* what, const QString& path) {
    QElapsedTimer t;
    t.start();
    const bool ok = w.ScriptOps().LoadScriptFile(path);
    QCoreApplication::processEvents(); // the editor lays out what it was given
    const qint64 load = t.elapsed();
    auto* editor = w.findChild<QPlainTextEdit*>(QStringLiteral("ScriptM"));
    editor->moveCursor(QTextCursor::End);
    t.restart();
    editor->insertPlainText(QStringLiteral("a")); // every edit hands the whole text back
    QCoreApplication::processEvents();
    const qint64 key = t.elapsed();
    t.restart();
    QString reason;
    const QString copy = path + QStringLiteral(".saved");
    WriteLinesFile(copy, w.Script().Lines(), &reason);
    const qint64 save = t.elapsed();
    std::printf("%-34s %s %6lld lines  load %5lld ms  keystroke %4lld ms  save %4lld ms\n", what,
                ok ? "loaded " : "refused", static_cast<long long>(w.Script().Lines().size()),
                static_cast<long long>(load), static_cast<long long>(key),
                static_cast<long long>(save));
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    SetSettingsBaseFolderOverride(dir.path());
    TKVServMainF w;
    w.show();

    const QString settings = dir.filePath("settings.txt");
    const QString many = dir.filePath("many.txt");
    const QString single = dir.filePath("single.txt");
    const QString over = dir.filePath("over.txt");
    WriteAll(settings, SettingsLines(20000));
    WriteAll(many, SettingsLines(kMaxLinesFileBytes));
    WriteAll(single, QByteArray(kMaxLinesFileBytes, 'x'));
    WriteAll(over, QByteArray(kMaxLinesFileBytes + 1, 'x'));
    QuietDialogs quiet;
    w.SetDialogs(&quiet);

    Measure(w, "settings file (20 KB)", settings);
    Measure(w, "1 MiB of settings lines", many);
    Measure(w, "1 MiB in one line", single);
    Measure(w, "1 MiB + 1 byte (refused)", over);
    w.SetDialogs(nullptr);
    SetSettingsBaseFolderOverride(QString());
    return 0;
}
