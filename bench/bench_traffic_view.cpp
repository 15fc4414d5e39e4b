// Traffic view under a flood of lines: 100,000 lines through the traffic log into the view.
// Prints lines per second, the longest event-loop stall while the view catches up, and the
// resident memory before and after. Runs under the offscreen platform unless told otherwise.
//
//   bench_traffic_view [lines] [--naive] [--cap N]
//   --naive: one appendPlainText per line into a bare QPlainTextEdit, for comparison.
//   --cap N: the view's line cap (default TTransferViewM::DefaultMaxLines). After the usual
//            phases the view is filled to three times its cap, to show that memory and the
//            cost of a relayout and a copy stay flat once the cap is reached, and a 1 MB line
//            without a line end is shown.

#include "protocol/TrafficLog.h"
#include "resources/SettingsLocation.h"
#include "ui/TransferView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

#include <cstdio>

namespace {
long VmRssKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

QString FrameText(int i) {
    return QStringLiteral("$$380,%1,20,1,0,5,*%2").arg(i % 65536).arg((i * 7919) % 65536);
}

// Measures the longest gap between turns of the event loop with a 1 ms heartbeat.
struct StallMeter {
    QTimer beat;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    StallMeter() {
        beat.setInterval(1);
        beat.setTimerType(Qt::PreciseTimer);
        QObject::connect(&beat, &QTimer::timeout, [this] {
            const qint64 now = clock.elapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
    }
    void Start() {
        clock.start();
        last = 0;
        longest = 0;
        beat.start();
    }
    void Stop() { beat.stop(); }
};

void Report(const char* phase, int lines, qint64 ms, qint64 stall) {
    std::printf("%-34s %8d lines %7lld ms %10.0f lines/s   longest stall %5lld ms\n", phase, lines,
                static_cast<long long>(ms), ms > 0 ? lines * 1000.0 / double(ms) : 0.0,
                static_cast<long long>(stall));
}

// Lines arrive as a link delivers them: a chunk per event-loop turn.
void RunStream(TrafficLog& log, int lines, int chunk, const std::function<bool()>& caughtUp) {
    StallMeter meter;
    QElapsedTimer total;
    int sent = 0;
    QTimer feeder;
    feeder.setInterval(0);
    QObject::connect(&feeder, &QTimer::timeout, [&] {
        for (int i = 0; i < chunk && sent < lines; ++i, ++sent)
            log.LogTraffic(FrameText(sent), TrafficPrefix::Sent());
        if (sent >= lines)
            feeder.stop();
    });
    total.start();
    meter.Start();
    feeder.start();
    while (feeder.isActive() || !caughtUp())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    meter.Stop();
    char phase[64];
    std::snprintf(phase, sizeof phase, "stream, %d lines per turn", chunk);
    Report(phase, lines, total.elapsed(), meter.longest);
}

// All lines logged in one go (e.g. a long script), then the view catches up.
void RunBurst(TrafficLog& log, int lines, const std::function<bool()>& caughtUp) {
    QElapsedTimer total;
    total.start();
    for (int i = 0; i < lines; ++i)
        log.LogTraffic(FrameText(i), TrafficPrefix::Received());
    const qint64 logged = total.elapsed();
    StallMeter meter;
    meter.Start();
    while (!caughtUp())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    meter.Stop();
    Report("burst: logging (caller's loop)", lines, logged, 0);
    Report("burst: until all shown", lines, total.elapsed(), meter.longest);
}
// A working day's session: lines arrive as a link delivers them, the view keeps its cap;
// every tenth of the run reports the append rate of that tenth, its longest stall and the
// memory, so growth or slowing down shows as a trend. Then the window is resized.
void RunLongSession(TrafficLog& log, TTransferViewM& view, int lines) {
    const int chunk = 100;
    const int step = qMax(lines / 10, chunk);
    std::printf("long session: %d lines, cap %d, %d lines per turn\n", lines, view.MaxLines(),
                chunk);
    auto caughtUp = [&view] {
        return view.TransferView->blockCount() == view.LineCount() && view.LineCount() > 0;
    };
    QElapsedTimer all;
    all.start();
    for (int done = 0; done < lines; done += step) {
        const int now = qMin(step, lines - done);
        StallMeter meter;
        QElapsedTimer part;
        int sent = 0;
        QTimer feeder;
        feeder.setInterval(0);
        QObject::connect(&feeder, &QTimer::timeout, [&] {
            for (int i = 0; i < chunk && sent < now; ++i, ++sent)
                log.LogTraffic(FrameText(done + sent), TrafficPrefix::Received());
            if (sent >= now)
                feeder.stop();
        });
        part.start();
        meter.Start();
        feeder.start();
        while (feeder.isActive() || !caughtUp())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        meter.Stop();
        std::printf("  after %8d lines: %7.0f lines/s, longest stall %4lld ms, shown %d, "
                    "VmRSS %ld kB\n",
                    done + now, part.elapsed() > 0 ? now * 1000.0 / double(part.elapsed()) : 0.0,
                    static_cast<long long>(meter.longest), view.TransferView->blockCount(),
                    VmRssKb());
    }
    std::printf("long session: %d lines in %lld ms\n", lines,
                static_cast<long long>(all.elapsed()));
    QElapsedTimer op;
    op.start();
    view.resize(1200, 900);
    QCoreApplication::processEvents();
    const qint64 grow = op.restart();
    view.resize(400, 600);
    QCoreApplication::processEvents();
    std::printf("after the session: resize to 1200x900 %lld ms, back to 400x600 %lld ms; "
                "VmRSS %ld kB\n",
                static_cast<long long>(grow), static_cast<long long>(op.elapsed()), VmRssKb());
}
} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const bool naive = args.contains(QStringLiteral("--naive"));
    // --long-session: one long session (default 1000000 lines) at the view's cap, nothing else.
    const bool session = args.contains(QStringLiteral("--long-session"));
    int lines = 0;
    int cap = TTransferViewM::DefaultMaxLines;
    for (int i = 1; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--cap") && i + 1 < args.size())
            cap = args.at(++i).toInt();
        else if (args.at(i).toInt() > 0)
            lines = args.at(i).toInt();
    }

    if (lines == 0)
        lines = session ? 1000000 : 100000;

    QTemporaryDir settings; // keeps the view's settings file out of the build folder
    SetSettingsBaseFolderOverride(settings.path());

    TrafficLog log;
    const long rssStart = VmRssKb();
    std::printf("platform %s, %d lines, %s\n", qPrintable(QGuiApplication::platformName()), lines,
                naive ? "naive appendPlainText per line" : "TTransferViewM");

    if (session) {
        TTransferViewM view(log);
        view.SetMaxLines(cap);
        view.resize(400, 600);
        view.show();
        const long rssBefore = VmRssKb();
        std::printf("VmRSS with the view shown %ld kB\n", rssBefore);
        RunLongSession(log, view, lines);
    } else if (naive) {
        QPlainTextEdit edit;
        edit.setReadOnly(true);
        edit.setUndoRedoEnabled(false);
        edit.resize(400, 600);
        edit.show();
        log.AttachView([&edit](const QString& line) { edit.appendPlainText(line); });
        RunStream(log, lines, 100, [] { return true; });
        std::printf("lines shown %d\n", edit.blockCount());
    } else {
        TTransferViewM view(log);
        view.SetMaxLines(cap);
        view.show();
        const long rssBefore = VmRssKb();
        auto caughtUp = [&view] {
            return view.TransferView->blockCount() == view.LineCount() && view.LineCount() > 0;
        };
        RunStream(log, lines, 100, caughtUp);
        const long rssAfterFirst = VmRssKb();
        std::printf(
            "lines shown %d; VmRSS before %ld kB, after %ld kB (+%ld kB, %.0f bytes/line)\n",
            view.TransferView->blockCount(), rssBefore, rssAfterFirst, rssAfterFirst - rssBefore,
            (rssAfterFirst - rssBefore) * 1024.0 / lines);

        view.ClearMIClick();
        RunBurst(log, lines, caughtUp);
        std::printf("lines shown %d\n", view.TransferView->blockCount());

        RunStream(log, lines, 1000, caughtUp);
        std::printf("lines shown %d; VmRSS at end %ld kB\n", view.TransferView->blockCount(),
                    VmRssKb());

        // Over the cap: fill to the cap, then twice as much again.
        view.ClearMIClick();
        RunStream(log, cap, 1000, caughtUp);
        const long rssAtCap = VmRssKb();
        RunStream(log, 2 * cap, 1000, caughtUp);
        const long rssOverCap = VmRssKb();
        std::printf("cap %d: lines shown %d; VmRSS at the cap %ld kB, after 2x more %ld kB "
                    "(%+ld kB)\n",
                    cap, view.TransferView->blockCount(), rssAtCap, rssOverCap,
                    rssOverCap - rssAtCap);
        QElapsedTimer op;
        op.start();
        view.resize(700, 900);
        QCoreApplication::processEvents();
        view.resize(400, 600);
        QCoreApplication::processEvents();
        std::printf("full view: two resizes %lld ms\n", static_cast<long long>(op.elapsed()));
        op.restart();
        view.TransferView->selectAll();
        view.TransferView->copy();
        std::printf("full view: select all and copy %lld ms\n",
                    static_cast<long long>(op.elapsed()));

        op.restart();
        log.LogTraffic(QString(1 << 20, QLatin1Char('x')), TrafficPrefix::Debug(), true);
        while (!caughtUp())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        std::printf(
            "a 1 MB line without a line end: shown in %lld ms as %lld characters\n",
            static_cast<long long>(op.elapsed()),
            static_cast<long long>(view.TransferView->document()->lastBlock().text().size()));
    }
    std::printf("VmRSS at start %ld kB, at end %ld kB\n", rssStart, VmRssKb());
    return 0;
}
