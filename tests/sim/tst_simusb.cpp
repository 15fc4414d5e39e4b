// The simulator's USB socket: lines cut into 64-byte reports for every connected program,
// reports from the tool reaching the simulator, unplugging and plugging in again.

#include "SimTestHelpers.h"
#include "korvel-sim/DeviceSimulator.h"
#include "korvel-sim/UsbSocketPort.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace {

constexpr int kReport = UsbSocketPort::ReportBytes;

// A program's connection to the socket, as korvel-hidsim makes it.
class Client {
public:
    explicit Client(const QString& path) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray native = QFile::encodeName(path);
        std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~Client() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool Connected() const { return m_fd >= 0; }
    void Send(const QByteArray& bytes) const {
        QCOMPARE(::send(m_fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL),
                 ssize_t(bytes.size()));
    }
    // What has arrived by now; false once the other side closed.
    bool Take() {
        pollfd ready{m_fd, POLLIN, 0};
        while (::poll(&ready, 1, 0) > 0) {
            char chunk[4096];
            const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
            if (n <= 0)
                return false;
            Received.append(chunk, n);
        }
        return true;
    }
    QByteArray Received;

private:
    int m_fd = -1;
};

QByteArray Padded(const QByteArray& data) {
    return data + QByteArray(kReport - data.size() % kReport, '\0');
}

} // namespace

class TestSimUsb : public QObject {
    Q_OBJECT
private slots:
    void linesBecomeReportsForEveryProgram_data();
    void linesBecomeReportsForEveryProgram();
    void reportsReachTheSimulator();
    void unplugDropsProgramsAndSocket();
};

void TestSimUsb::linesBecomeReportsForEveryProgram_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("reports");
    const QByteArray exact = QByteArray(62, 'x') + "\r\n";
    const QByteArray longer = QByteArray(98, 'y') + "\r\n";
    QTest::newRow("short") << QByteArray("OK\r\n") << Padded("OK\r\n");
    // Nothing zero at its end: an all-zero report ends the line.
    QTest::newRow("fills a report") << exact << exact + QByteArray(kReport, '\0');
    QTest::newRow("two reports") << longer << Padded(longer);
}

void TestSimUsb::linesBecomeReportsForEveryProgram() {
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, reports);
    QTemporaryDir dir;
    UsbSocketPort port;
    QVERIFY(port.Plug(UsbSocketPort::SocketPathFor(dir.path(), QStringLiteral("2301000123"))));
    QCOMPARE(port.Path(), dir.filePath(QStringLiteral("2301000123.sock")));
    Client first(port.Path());
    Client second(port.Path());
    QVERIFY(first.Connected() && second.Connected());
    QTRY_COMPARE(port.ClientCount(), 2);

    // A line given in two pieces goes out once it is whole.
    port.Write(line.left(3));
    port.Write(line.mid(3));
    QTRY_VERIFY(first.Take() && first.Received.size() >= reports.size());
    QTRY_VERIFY(second.Take() && second.Received.size() >= reports.size());
    QCOMPARE(first.Received, reports);
    QCOMPARE(second.Received, reports);
}

void TestSimUsb::reportsReachTheSimulator() {
    QTemporaryDir dir;
    DeviceSimulator sim;
    UsbSocketPort port;
    QVERIFY(port.Plug(UsbSocketPort::SocketPathFor(dir.path(), sim.State().SerialNumber)));
    port.Attach(&sim);
    Client client(port.Path());
    QVERIFY(client.Connected());

    // The version request, its report sent in two pieces as a stream may deliver it.
    const QByteArray report = Padded(Wire(Frame(91, 7)));
    client.Send(report.left(10));
    client.Send(report.mid(10));
    QTRY_VERIFY(client.Take() && client.Received.contains("HW: 2.20"));
    QVERIFY(client.Received.startsWith(Padded(Wire(Frame(30, 7)))));
    QCOMPARE(client.Received.size() % kReport, 0);
}

void TestSimUsb::unplugDropsProgramsAndSocket() {
    QTemporaryDir dir;
    UsbSocketPort port;
    QVERIFY(port.Plug(UsbSocketPort::SocketPathFor(dir.path(), QStringLiteral("77"))));
    const QString path = port.Path();
    {
        // A second simulator with the same serial number does not take a live socket over.
        UsbSocketPort twin;
        QString error;
        QVERIFY(!twin.Plug(path, &error));
        QVERIFY(error.contains(path));
    }
    Client client(path);
    QVERIFY(client.Connected());
    QTRY_COMPARE(port.ClientCount(), 1);

    port.Unplug();
    QVERIFY(!port.IsPlugged());
    QVERIFY(!QFileInfo::exists(path));
    QVERIFY(!client.Take());
    port.Write("lost\r\n");
    QVERIFY(!Client(path).Connected());

    QVERIFY(port.Replug());
    QVERIFY(QFileInfo::exists(path));
    Client again(path);
    QVERIFY(again.Connected());
    QTRY_COMPARE(port.ClientCount(), 1);
}

QTEST_GUILESS_MAIN(TestSimUsb)
#include "tst_simusb.moc"
