#pragma once
// A Korvel device on the link, without I/O of its own: bytes from the tool go in through
// Receive, bytes to the tool come out of Transmit (whole lines with CR LF).

#include "DeviceState.h"
#include "SimFaults.h"
#include "SimFirmware.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <map>

class DeviceSimulator : public QObject {
    Q_OBJECT
public:
    // A received frame after its checksum passed. Fields[0] is the command, Fields[1] the
    // sequence number; Payload holds the fields between them and the trailer.
    struct Request {
        int Command = 0;
        quint16 SeqNo = 0;
        QStringList Payload;
        QString Line;
    };
    // A handler answers a request itself (SendAck, SendFrame, ...).
    using Handler = std::function<void(DeviceSimulator& sim, const Request& request)>;

    // Delays of the device's own behaviour; tests may shorten them.
    struct Timing {
        int RestartMs = 1000;     // restart request until "System is started!"
        int FactoryResetMs = 200; // acknowledgement until "Resetting device ..."
    };

    explicit DeviceSimulator(QObject* parent = nullptr);

    DeviceState& State() { return m_state; }
    const DeviceState& State() const { return m_state; }
    SimFaults& Faults() { return m_faults; }
    Timing& Delays() { return m_timing; }
    SimFirmware& Firmware() { return m_firmware; }

    // Replaces (or adds) the behaviour for one command number; an empty handler restores the
    // default (acknowledge only, for commands the device does not know).
    void SetHandler(int command, Handler handler);

    // The start-up lines of a device: "SN# " with the serial number, then "System is started!".
    void Start();

    // Sending, honouring the faults. SendFrame numbers the frame with the device's counter.
    void SendAck(quint16 requestSeqNo);
    void SendFrame(int command, const QStringList& payload);
    void SendDebugLine(const QString& text);
    void SendDeviceError(const QString& text);
    // Acknowledges the request and sends the reply, in the order the faults allow.
    void AckAndReply(const Request& request, int replyCommand, const QStringList& payload);

    // Frames received with a good checksum since construction.
    int ReceivedFrames() const { return m_receivedFrames; }
    // True from a restart request until the device has started again.
    bool Restarting() const { return m_restarting; }

public slots:
    // Bytes from the tool, in any split; lines end with CR LF.
    void Receive(const QByteArray& bytes);

signals:
    void Transmit(const QByteArray& bytes);
    // The injected disconnect: whoever carries the bytes should drop the link now.
    void Disconnected();
    // Every received line (after trimming), for logging.
    void LineReceived(const QString& line);
    // A restarting device on USB leaves the bus and comes back; a serial line just stays.
    void WentAway();
    void CameBack();

private:
    void HandleLine(const QByteArray& raw);
    void Dispatch(const Request& request);
    void Emit(const QString& line);
    void SendPacedNext();
    void RegisterBuiltIns();
    void RegisterIdentity();
    void RegisterSettings();
    void RegisterNumbers();
    void RegisterInOuts();
    void RegisterDeviceOperations();
    void RegisterFirmware(); // SimFirmware.cpp
    void RequestNextChunk();
    void ReceiveChunk(const Request& request);
    void RestartDevice(bool intoLoader, int goneAfterMs, int backAfterMs);

    DeviceState m_state;
    SimFaults m_faults;
    Timing m_timing;
    SimFirmware m_firmware;
    std::map<int, Handler> m_builtIn;
    std::map<int, Handler> m_custom;
    QByteArray m_rxBuffer;
    int m_receivedFrames = 0;
    std::map<int, quint16> m_lastSeqOf; // the last number each command came with
    bool m_restarting = false;
    QElapsedTimer m_lastRestart; // the last restart request that was carried out
    QList<QByteArray> m_paced;
    QTimer m_paceTimer;
};
