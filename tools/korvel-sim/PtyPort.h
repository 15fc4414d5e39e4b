#pragma once
// The master side of a pseudo-terminal carrying a DeviceSimulator's bytes; the tool opens the
// slave path like a serial port.

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

class DeviceSimulator;
class QSocketNotifier;

class PtyPort : public QObject {
    Q_OBJECT
public:
    explicit PtyPort(QObject* parent = nullptr);
    ~PtyPort() override;

    // Creates the pseudo-terminal (raw, non-blocking). On failure returns false and fills error.
    bool Open(QString* error = nullptr);
    bool IsOpen() const { return m_master >= 0; }
    // The path the tool opens, e.g. /dev/pts/5; empty while closed.
    QString SlavePath() const { return m_slavePath; }

    // A symbolic link to the slave path (removed again on close). An existing symbolic link at
    // that path is replaced; any other existing file is left alone and reported.
    bool CreateLink(const QString& linkPath, QString* error = nullptr);
    QString LinkPath() const { return m_linkPath; }

    // Received bytes go to the simulator's Receive, its Transmit comes here, and its
    // Disconnected closes this port.
    void Attach(DeviceSimulator* simulator);

    // Pace written bytes at this baud rate (10 bits per byte); 0 writes at once.
    void SetBaudRate(int baud);
    int BaudRate() const { return m_baud; }

public slots:
    void Write(const QByteArray& bytes);
    // Closes the master: the tool's side sees the device vanish.
    void Close();

signals:
    void BytesReceived(const QByteArray& bytes);
    void Closed();

private:
    void OnReadable();
    void Flush();
    void OnPaceTick();
    void WriteSome(qsizetype limit);

    int m_master = -1;
    int m_slave = -1; // kept open so the pair survives the tool closing and reopening its side
    QString m_slavePath;
    QString m_linkPath;
    QSocketNotifier* m_readNotifier = nullptr;
    QSocketNotifier* m_writeNotifier = nullptr;
    QByteArray m_pending;
    int m_baud = 0;
    QTimer m_paceTimer;
    QElapsedTimer m_paceClock;
    qint64 m_paceCreditMicroBits = 0;
};
