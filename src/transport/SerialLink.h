#pragma once
// The serial link: a QSerialPort at 115200 8N1 without flow control, a CR LF packet
// collector, and the list of serial ports sorted as text. Lines go out as Link::LineReceived;
// a port that goes away while open is closed and reported as Link::Lost.

#include "transport/Link.h"
#include "transport/PacketCollector.h"

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QStringList>

#include <functional>

class SerialLink : public Link {
    Q_OBJECT
public:
    explicit SerialLink(QObject* parent = nullptr);

    // Names a port (a listed name or a device path) and opens it with the link settings, for
    // this link alone: a port another link or program holds is refused as Busy. An opened
    // port starts with empty driver queues and an empty packet collector.
    OpenResult Open(const QString& portName) override;
    OpenResult LastOpenResult() const { return m_lastResult; }
    QString LastErrorText() const { return m_lastErrorText; }
    QString PortName() const { return m_portName; }
    // How the last loss showed itself: a hang-up on the descriptor, else the port's error text.
    bool LostByHangUp() const { return m_lostByHangUp; }
    QString LossReason() const { return m_lossReason; }

    bool IsOpen() const override { return m_port.isOpen(); }
    bool Write(const QByteArray& bytes) override; // one write per frame
    void Close() override;

    // The system's serial ports, sorted as text ascending ("10" before "2").
    QStringList PortList() const;
    // Seam: the unsorted names; by default what Qt SerialPort enumerates.
    std::function<QStringList()> PortLister;

    // The packet event: trims blanks and control characters, decodes 1251, hands on.
    void CDPPacket(const QByteArray& packet);

    QSerialPort& Port() { return m_port; }
    // Bytes read from the port since this object was created.
    quint64 ReceivedBytes() const { return m_receivedBytes; }

signals:
    void ConnectedChanged(bool connected);

private:
    void OnReadyRead();
    void OnError(QSerialPort::SerialPortError error);
    // Whether the open port's descriptor reports a hang-up or an error condition.
    bool HungUp() const;

    QSerialPort m_port;
    PacketCollector m_collector;
    QString m_portName = QStringLiteral("COM1");
    OpenResult m_lastResult = OpenResult::Opened;
    QString m_lastErrorText;
    QString m_lossReason;
    bool m_lostByHangUp = false;
    quint64 m_receivedBytes = 0;
    quint64 m_openCount = 0; // tells a stale loss report from the current port
};
