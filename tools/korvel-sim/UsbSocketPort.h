#pragma once
// A simulated unit's USB interface on a unix stream socket, for korvel-hidsim to reach: every
// 64 bytes on the socket are one HID report, each way, as on the unit's endpoints. Like a
// hidraw node, every connected program gets every input report. Unplugging closes the
// connections and removes the socket, so reads and writes fail and the unit is no longer
// listed; plugging in makes the socket again.

#include <QByteArray>
#include <QObject>
#include <QString>

#include <vector>

class DeviceSimulator;
class QSocketNotifier;

class UsbSocketPort : public QObject {
    Q_OBJECT
public:
    static constexpr int ReportBytes = 64;

    explicit UsbSocketPort(QObject* parent = nullptr);
    ~UsbSocketPort() override;

    // Where the unit with this serial number listens in a folder: FOLDER/<serial>.sock, the
    // name korvel-hidsim takes the serial number from.
    static QString SocketPathFor(const QString& folder, const QString& serialNumber);

    // Listens at the path (an earlier simulator's leftover socket there is replaced; a live
    // one is not). False with the reason when the socket cannot be made.
    bool Plug(const QString& path, QString* error = nullptr);
    // Plugs in again at the last path.
    bool Replug(QString* error = nullptr);
    void Unplug();
    bool IsPlugged() const { return m_listener >= 0; }
    QString Path() const { return m_path; }
    int ClientCount() const { return int(m_clients.size()); }

    // Reports from the tool go to the simulator's Receive, its Transmit comes here; its
    // Disconnected unplugs, and a restart leaves the bus for as long as it takes.
    void Attach(DeviceSimulator* simulator);

public slots:
    // Whole lines are cut into zero-padded reports; a line filling its last report exactly is
    // followed by an all-zero report so that it ends.
    void Write(const QByteArray& bytes);

signals:
    // The data bytes of each report received, up to its zero padding.
    void BytesReceived(const QByteArray& bytes);
    void PlugChanged(bool plugged);

private:
    struct Client {
        int Fd = -1;
        QSocketNotifier* ReadNotifier = nullptr;
        QSocketNotifier* WriteNotifier = nullptr;
        QByteArray In;
        QByteArray Out;
    };
    void OnIncoming();
    void OnReadable(int fd);
    void OnWritable(int fd);
    void Send(Client& client);
    void Drop(int fd);
    Client* Find(int fd);

    QString m_path;
    int m_listener = -1;
    QSocketNotifier* m_listenNotifier = nullptr;
    std::vector<Client> m_clients;
    QByteArray m_partialLine;
};
