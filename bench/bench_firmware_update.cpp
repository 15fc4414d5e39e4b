// A firmware update of a 256 KiB image against the simulated device on a pseudo-terminal, the
// line at 115200 baud in both directions (the device's answers paced by the simulator's port,
// the tool's frames reaching the device only after their own wire time), chunk size 256 with the
// application running. Prints the time taken against the wire time of every frame exchanged,
// and the image bytes per second.

#include "firmware/DeviceIdentity.h"
#include "firmware/FirmwareArchive.h"
#include "firmware/FirmwareKey.h"
#include "firmware/FirmwareUpdate.h"
#include "korvel-sim/DeviceSimulator.h"
#include "korvel-sim/PtyPort.h"
#include "session/DeviceSession.h"
#include "transport/ConnectionManager.h"
#include "ui/OperatorDialogs.h"

#include "FirmwareArchiveWriter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <deque>

namespace {

constexpr int kBaud = 115200;
constexpr int kImageSize = 256 * 1024;

// Hands the tool's bytes to the device when their last bit would have arrived on the line.
class LinePacer : public QObject {
public:
    // Builds a pacer that hands bytes on at once when baud is zero or below; otherwise the
    // single-shot precise timer drives Deliver whenever the next queued chunk is due.
    LinePacer(int baud, std::function<void(const QByteArray&)> deliver)
        : m_baud(baud), m_deliver(std::move(deliver)) {
        m_clock.start();
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, [this] { Deliver(); });
    }
    void Push(const QByteArray& bytes) {
        if (m_baud <= 0) {
            m_deliver(bytes);
            return;
        }
        const qint64 now = m_clock.nsecsElapsed();
        // Wire time counts 10 bits per byte, and a push waits for the line to be free after
        // earlier pushes. For example, 256 bytes at 115200 baud take 256 * 10 * 1e9 / 115200 ≈
        // 22,222,222 ns, so a push just behind another is due about 22.2 ms after the first one's
        // end.
        m_lineFreeAt = qMax(now, m_lineFreeAt) + qint64(bytes.size()) * 10 * 1000000000LL / m_baud;
        m_queue.push_back({m_lineFreeAt, bytes});
        Schedule();
    }

private:
    void Schedule() {
        // Only one timer is pending at a time; an active timer ends in Deliver, which calls
        // Schedule again for what is left.
        if (m_queue.empty() || m_timer.isActive())
            return;
        // Whole milliseconds down, then the last fraction by re-checking: the device must not
        // see the bytes later than the line would bring them.
        const qint64 wait = m_queue.front().first - m_clock.nsecsElapsed();
        // The division truncates, so a wait of 22.7 ms starts a 22 ms timer, and a due time
        // already past gives 0.
        m_timer.start(int(qMax<qint64>(0, wait / 1000000)));
    }
    void Deliver() {
        const qint64 now = m_clock.nsecsElapsed();
        // Anything due within 50 µs of now goes out in this pass, so a chunk just short of its
        // time does not cost another timer round. Chunks leave in push order, which is also
        // due-time order.
        while (!m_queue.empty() && m_queue.front().first <= now + 50000) {
            const QByteArray bytes = m_queue.front().second;
            m_queue.pop_front();
            m_deliver(bytes);
        }
        Schedule();
    }

    int m_baud;
    std::function<void(const QByteArray&)> m_deliver;
    QElapsedTimer m_clock;
    QTimer m_timer;
    // Time on m_clock, in ns, when the last queued byte has fully arrived; it carries over between
    // pushes so frames never overlap on the line.
    qint64 m_lineFreeAt = 0;
    // Pairs of due time in ns and bytes, oldest first.
    std::deque<std::pair<qint64, QByteArray>> m_queue;
};

// Records every text it is given and says yes to every question. OpenFile returns Path, so the
// update's plan is built for the prepared firmware file.
class BenchDialogs : public OperatorDialogs {
public:
    QString Path;
    QStringList Shown;
    void Error(const QString& t) override { Shown << t; }
    void Information(const QString& t) override { Shown << t; }
    void Warning(const QString& t) override { Shown << t; }
    bool AskYesNo(const QString&) override { return true; }
    bool AskOkCancel(const QString&) override { return true; }
    QString OpenFile(const QString&, const QString&) override { return Path; }
    QString SaveFile(const QString&, const QString&, const QString&) override { return {}; }
    void InformationNonBlocking(const QString& t) override { Shown << t; }
    void ErrorNonBlocking(const QString& t) override { Shown << t; }
};

QByteArray MakeImage() {
    QByteArray image(kImageSize, '\0');
    // The fixed seed gives the same image on every run, so the paced and unpaced runs move
    // identical bytes.
    QRandomGenerator random(42);
    for (char& c : image)
        c = char(random.bounded(256));
    const QByteArray head = QByteArrayLiteral("##$$##$$:2.15\0##((##)):KORVEL_MODEM\0");
    // This overwrites bytes from offset 64 with the literal, whose embedded nulls the byte-array
    // literal keeps.
    image.replace(64, head.size(), head);
    return image;
}

// One update of the image at this baud rate (0 = unpaced); false when it did not complete.
bool Run(int baud, const QString& datPath, const QByteArray& image, const FirmwareKey& key) {
    BenchDialogs dialogs;
    dialogs.Path = datPath;
    DeviceSimulator sim;
    sim.Firmware().Key = key;
    PtyPort pty;
    QString error;
    if (!pty.Open(&error)) {
        std::fprintf(stderr, "pseudo-terminal: %s\n", qPrintable(error));
        return false;
    }
    pty.SetBaudRate(baud);
    qint64 toolBytes = 0;
    qint64 deviceBytes = 0;
    // Bytes from the tool reach the simulator only through the pacer; the device's answers are
    // paced by the pseudo-terminal's own baud rate.
    LinePacer toDevice(baud, [&sim](const QByteArray& bytes) { sim.Receive(bytes); });
    QObject::connect(&pty, &PtyPort::BytesReceived, [&](const QByteArray& bytes) {
        toolBytes += bytes.size();
        toDevice.Push(bytes);
    });
    QObject::connect(&sim, &DeviceSimulator::Transmit, [&](const QByteArray& bytes) {
        deviceBytes += bytes.size();
        pty.Write(bytes);
    });

    DeviceSession session;
    if (!session.Connection().OpenComLink(pty.SlavePath(), 5000)) {
        std::fprintf(stderr, "handshake failed\n");
        return false;
    }
    FirmwareUpdate& update = session.Firmware();
    FirmwareKeySource source;
    source.Key = key;
    update.SetKeySource(source);

    // The handshake's bytes are dropped from the counts, so the wire time covers the update alone.
    toolBytes = 0;
    deviceBytes = 0;
    QElapsedTimer clock;
    clock.start();
    OperationPlan plan = update.Plan(dialogs.OpenFile(QString(), QString()));
    // Every question in the plan is answered yes up front, so the run never stops for a choice.
    plan.AnswerAll(true);
    const Outcome outcome = update.Run(plan);
    const double seconds = clock.nsecsElapsed() / 1e9;
    if (!outcome.Ok())
        std::fprintf(stderr, "update: %s\n", qPrintable(outcome.Text()));
    // Completion is judged by the simulator holding exactly this image, whatever the outcome
    // reported.
    const bool complete = sim.Firmware().InstalledImage == image;
    const int chunks = sim.Firmware().ChunkCount;
    if (baud > 0) {
        // Both directions count at 10 bits per byte; for example, 300,000 bytes in all at 115200
        // baud give about 26.0 s of wire time.
        const double wireSeconds = double(toolBytes + deviceBytes) * 10.0 / baud;
        std::printf("paced at %d baud both ways: %s\n", baud,
                    complete ? "device holds the image" : "NOT COMPLETE");
        std::printf("  time %.2f s, wire time of the frames %.2f s (%lld bytes to the device, "
                    "%lld from it)\n",
                    seconds, wireSeconds, static_cast<long long>(toolBytes),
                    static_cast<long long>(deviceBytes));
        std::printf("  ratio %.4f (goal <= 1.05), %.0f image bytes/s\n", seconds / wireSeconds,
                    image.size() / seconds);
    } else {
        std::printf("unpaced (the tool's and the simulator's own cost): %s, %.2f s, %.3f ms per "
                    "chunk, %.0f image bytes/s\n",
                    complete ? "device holds the image" : "NOT COMPLETE", seconds,
                    chunks > 0 ? 1000.0 * seconds / chunks : 0.0, image.size() / seconds);
    }
    session.Connection().CloseConnection();
    return complete;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const FirmwareKey key = FirmwareKey::BuiltIn();
    const QByteArray image = MakeImage();
    QTemporaryDir dir;
    QByteArray dat;
    QString error;
    // The firmware file is built in memory from the image and key, then written to the temporary
    // folder, where the dialogs' OpenFile will point.
    if (!MakeFirmwareFile(image, key, {}, &dat, &error)) {
        std::fprintf(stderr, "firmware file: %s\n", qPrintable(error));
        return 1;
    }
    const QString path = dir.filePath(QStringLiteral("bench.dat"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(dat) != dat.size())
        return 1;
    f.close();
    std::printf("firmware update of a %d KiB image, chunk size 256, application mode\n",
                kImageSize / 1024);
    // The exit code is 0 only when the device holds the image after both the paced and the unpaced
    // run.
    const bool paced = Run(kBaud, path, image, key);
    const bool unpaced = Run(0, path, image, key);
    return paced && unpaced ? 0 : 1;
}
