#include "transport/ConnectionManager.h"

#include "firmware/DeviceIdentity.h"
#include "protocol/Exchange.h"
#include "protocol/OperationGate.h"
#include "protocol/TrafficLog.h"
#include "resources/StringTable.h"
#include "transport/HIDComm.h"
#include "transport/SerialLink.h"
#include "transport/UsbLink.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QThread>

namespace {
constexpr quint16 kOpenedSuccessfully = 327;
constexpr quint16 kIsClosed = 328;
constexpr quint16 kPortInaccessible = 334;
constexpr quint16 kNoUsbDevice = 338;
constexpr quint16 kNoSerialRights = 344;
constexpr quint16 kNoUsbRights = 345;
constexpr quint16 kDeviceGone = 370;
constexpr quint16 kHangUp = 371;
constexpr quint16 kSeveralUsbUnits = 1750;
const QString kUsbPortName = QStringLiteral("USB");

// The name a connection to the USB unit goes by: "USB", or what --port named it by.
QString UsbNameOf(const PortOption& port) {
    if (!port.UsbSerial.isEmpty())
        return QStringLiteral("usb:serial=") + port.UsbSerial;
    return port.Path.isEmpty() ? kUsbPortName : UsbPortName(port.Path);
}

} // namespace

ConnectionManager::ConnectionManager(Exchange& exchange, TrafficLog& log, DeviceIdentity& identity,
                                     UsbLink& usb, SerialLink& serial, OperationGate& gate,
                                     QObject* parent)
    : QObject(parent), m_exchange(exchange), m_log(log), m_identity(identity), m_usb(usb),
      m_serial(serial), m_gate(gate) {
    ConnectionT.setInterval(SearchIntervalMs);
    connect(&ConnectionT, &QTimer::timeout, this, &ConnectionManager::SearchRound);
    connect(&m_serial, &Link::Lost, this, &ConnectionManager::OnSerialPortLost);
}

bool ConnectionManager::Connected() const {
    return m_exchange.Connected();
}

QStringList ConnectionManager::PortList() const {
    return m_serial.PortList();
}

void ConnectionManager::LogNote(const QString& text) {
    m_log.LogTraffic(text, QString());
}

bool ConnectionManager::MayOpen() const {
    return !m_closing && !m_exchange.InProgress();
}

void ConnectionManager::SetSearching(bool searching) {
    if (AutoSearchActive == searching)
        return;
    AutoSearchActive = searching;
    emit SearchingChanged(searching);
}

Outcome ConnectionManager::Connect(const PortOption& port) {
    if (!MayOpen() || Connected()) {
        const QString asked =
            port.What == PortOption::Serial ? port.Path.trimmed() : UsbNameOf(port);
        return Outcome::Failure(Outcome::Cause::Busy, StepName::Connect(asked));
    }
    m_openFailure = Outcome::Done();
    switch (port.What) {
    case PortOption::None:
        return Outcome::Done();
    case PortOption::Auto:
        Search(0);
        return Outcome::Done();
    case PortOption::Usb: {
        // The unit's own serial number is what it tells in the handshake; its USB descriptor
        // may carry another.
        if (port.Path.isEmpty() && !port.UsbSerial.isEmpty())
            return ConnectUsbBySerial(port.UsbSerial);
        QString why;
        if (!SelectUsbUnit(port, &why))
            return Outcome::Failure(Outcome::Cause::Refused, StepName::Connect(UsbNameOf(port)),
                                    why);
        if (OpenUsbLink(UsbNameOf(port), OpenTimeout, true, true))
            return UsbLinkTaken(StepName::Connect(UsbNameOf(port)));
        break;
    }
    case PortOption::Serial:
        if (OpenComLinkFor(port.Path.trimmed(), OpenTimeout, false))
            return Outcome::Done();
        break;
    }
    if (!m_openFailure.Ok())
        return m_openFailure;
    // Opened, but the handshake failed: the exchange knows how.
    const QString name = port.What == PortOption::Usb ? UsbNameOf(port) : port.Path.trimmed();
    Outcome o = m_exchange.LastOutcome(StepName::Connect(name));
    if (o.Ok())
        o = Outcome::Failure(Outcome::Cause::DeviceLost, StepName::Connect(name));
    return o;
}

QStringList ConnectionManager::UsbUnitNames() {
    QStringList names;
    for (const HIDComm::Unit& unit :
         HIDComm::Enumerate(HIDComm::KorvelVendorId, HIDComm::KorvelProductId))
        names.append(UsbPortName(QString::fromStdString(unit.Path)));
    return names;
}

bool ConnectionManager::SelectUsbUnit(const PortOption& port, QString* why) {
    if (port.NamesUsbUnit()) {
        m_usb.Hid().Select(port.Path.toStdString(), port.UsbSerial.toStdWString());
        return true;
    }
    m_usb.Hid().Select({}, {});
    // Plain "usb" takes the one unit; with several, taking the first would be a guess.
    QStringList units;
    for (const HIDComm::Unit& unit :
         HIDComm::Enumerate(HIDComm::KorvelVendorId, HIDComm::KorvelProductId)) {
        QString name = UsbPortName(QString::fromStdString(unit.Path));
        if (!unit.SerialNumber.empty())
            name +=
                QStringLiteral(" (usb:serial=%1)").arg(QString::fromStdWString(unit.SerialNumber));
        units.append(name);
    }
    if (units.size() < 2)
        return true;
    *why = LoadText(kSeveralUsbUnits).arg(units.size()) + QLatin1Char('\n') +
           units.join(QLatin1Char('\n'));
    return false;
}

void ConnectionManager::Search(int deadlineMs, bool firstTickNow) {
    // The search takes whichever unit answers first, never one named for an earlier connect.
    m_usb.Hid().Select({}, {});
    m_searchDeadline = deadlineMs > 0 ? QDeadlineTimer(deadlineMs) : QDeadlineTimer::Forever;
    m_searchResumes = deadlineMs <= 0;
    SetSearching(true);
    if (firstTickNow)
        QTimer::singleShot(0, this, [this] {
            if (AutoSearchActive && !Connected())
                SearchRound();
        });
    else
        ConnectionT.start();
}

void ConnectionManager::Close() {
    SetSearching(false);
    ConnectionT.stop();
    m_searchResumes = false;
    CloseConnection();
    // The identity fields show no device any more.
    m_identity.HandleSerialNumber(QString());
    m_identity.HandleSimId(QString());
}

bool ConnectionManager::OpenUsbLink(const QString& name, int timeoutMs, bool logSuccess,
                                    bool logMissing) {
    if (!MayOpen())
        return false;
    if (m_transferRunning) {
        // During a firmware transfer a lost device is not reopened; polling goes on.
        m_usb.USBCommReadT.start();
        return false;
    }
    const Link::OpenResult result = m_usb.Open(name);
    if (result == Link::OpenResult::Opened)
        return UseOpenedLink(m_usb, name, timeoutMs, logSuccess);
    if (result == Link::OpenResult::AlreadyOpen)
        return false;
    if (result == Link::OpenResult::Busy) {
        // Present and open to this user, yet refused: another program holds it.
        const QString why = Link::OpenResultText(result);
        if (logMissing)
            LogNote(name + QStringLiteral(": ") + why);
        m_openFailure = Outcome::Failure(Outcome::Cause::Busy, StepName::Connect(name), why);
        return false;
    }
    QString why = LoadText(kNoUsbDevice);
    if (logMissing) {
        LogNote(LoadText(kNoUsbDevice));
        if (result == Link::OpenResult::NoPermission) {
            LogNote(LoadText(kNoUsbRights));
            why = LoadText(kNoUsbRights);
        }
    }
    m_openFailure = Outcome::Failure(Outcome::Cause::Failed, StepName::Connect(name), why);
    return false;
}

bool ConnectionManager::OpenComLink(const QString& name, int timeoutMs) {
    return OpenComLinkFor(name, timeoutMs, false);
}

bool ConnectionManager::OpenComLinkFor(const QString& name, int timeoutMs, bool searching) {
    if (!MayOpen())
        return false;
    const Link::OpenResult result = m_serial.Open(name);
    if (result == Link::OpenResult::Opened)
        return UseOpenedLink(m_serial, name, timeoutMs, true);
    if (result == Link::OpenResult::NoPermission)
        LogNote(name + QStringLiteral(": ") + LoadText(kNoSerialRights));
    if (searching) {
        // One busy port must not end the search for the device on the others.
        LogNote(name + QStringLiteral(": ") + LoadText(kPortInaccessible));
        return false;
    }
    // Held by another program is busy, as on USB; anything else cannot be opened.
    m_openFailure = Outcome::Failure(result == Link::OpenResult::Busy ? Outcome::Cause::Busy
                                                                      : Outcome::Cause::CannotOpen,
                                     StepName::Connect(name), Link::OpenResultText(result));
    m_identity.HandleSerialNumber(QString());
    m_identity.HandleSimId(QString());
    return false;
}

bool ConnectionManager::UseOpenedLink(Link& link, const QString& name, int timeoutMs,
                                      bool logSuccess) {
    if (logSuccess)
        LogNote(name + LoadText(kOpenedSuccessfully));
    m_exchange.SetLink(&link);
    return ConnectHandshake(name, timeoutMs);
}

bool ConnectionManager::HandshakeSteps() {
    // Every step waits: the device may vanish or Close may be pressed meanwhile.
    const quint32 epoch = m_exchange.LinkEpoch();
    const auto stands = [this, epoch] {
        return m_exchange.Connected() && m_exchange.LinkEpoch() == epoch;
    };
    bool ok =
        m_exchange.SendAndWait(m_exchange.BuildMessage(DeviceIdentity::VersionRequest, QString()),
                               DeviceIdentity::VersionReply) &&
        stands();
    if (!ok)
        return false;
    if (!m_identity.BootloaderMode &&
        m_exchange.SendAndWait(
            m_exchange.BuildMessage(DeviceIdentity::SerialNumberRequest, QString()),
            DeviceIdentity::SerialNumberReply) &&
        stands()) {
        m_exchange.SendAndWait(m_exchange.BuildMessage(DeviceIdentity::SimIdRequest, QString()),
                               DeviceIdentity::SimIdReply);
    }
    ok = stands();
    if (ok && RebuildNumbersTable)
        RebuildNumbersTable();
    return ok && stands();
}

bool ConnectionManager::ConnectHandshake(const QString& name, int timeoutMs) {
    PortName = name;
    if (EmptyNumbersTable)
        EmptyNumbersTable();
    m_exchange.SetTimeoutMs(timeoutMs);
    m_exchange.SetConnected(true);
    bool ok = false;
    {
        // Busy while it runs; a reopening inside a running operation leaves that one's state.
        OperationScope busy(m_gate, OperationGate::Controls::Kept);
        try {
            ok = HandshakeSteps();
        } catch (...) {
            ok = false; // a failing step fails the handshake; the connection is closed below
        }
    }
    if (ok && !m_wantedSerial.isEmpty() && m_identity.SerialNumber.trimmed() != m_wantedSerial) {
        // Another unit than the one asked for by its serial number: not connected.
        m_probedSerial = m_identity.SerialNumber.trimmed();
        ok = false;
        CloseConnection();
        m_identity.HandleSerialNumber(QString());
        m_identity.HandleSimId(QString());
        return false;
    }
    // A USB unit pulled out during the handshake is waited for as one lost later: the
    // connection stands and the polling reopens the unit and repeats the handshake. Closing
    // here would stop the polling, and the unit would never be taken up again.
    m_handshakeComplete = ok;
    const bool awaited = !ok && UsbUnitAwaited();
    if (!ok && !awaited) {
        CloseConnection();
        return false;
    }
    m_exchange.SetTimeoutMs(ExchangeTimeout);
    SetSearching(false);
    ConnectionT.stop();
    if (!awaited)
        emit ConnectionOpened(PortName);
    return true;
}

Outcome ConnectionManager::UsbLinkTaken(const QString& step) const {
    return m_handshakeComplete ? Outcome::Done()
                               : Outcome::Failure(Outcome::Cause::DeviceLost, step);
}

bool ConnectionManager::UsbUnitAwaited() const {
    // Still wanted (no Close meanwhile), on the USB link, and the device gone from under it.
    return m_exchange.Connected() && !m_closing && m_usb.LinkInUse() && !m_usb.Hid().IsOpen() &&
           m_usb.USBCommReadT.isActive();
}

void ConnectionManager::CloseConnection() {
    if (!m_exchange.Connected())
        return;
    m_closing = true;
    const auto closed = qScopeGuard([this] { m_closing = false; });
    m_exchange.SetConnected(false);
    try {
        if (m_usb.LinkInUse())
            m_usb.Close();
        else
            m_serial.Close();
        LogNote(PortName + LoadText(kIsClosed));
    } catch (...) {
        // Closing goes on whatever failed.
    }
    m_exchange.SetLink(nullptr);
    const bool requestWaiting = m_exchange.Waiting();
    // Ends a request waiting underneath: it fails now instead of at its time-out.
    m_exchange.LinkChanged();
    if (requestWaiting) {
        // Lets a SendAndWait waiting underneath see its wait end.
        for (int i = 0; i < CloseYieldRounds; ++i) {
            QCoreApplication::processEvents();
            QThread::msleep(ulong(CloseYieldMs));
        }
    }
    m_identity.UpdateChunkSize = 0;
    if (EmptyNumbersTable)
        EmptyNumbersTable();
    PortName.clear();
    emit ConnectionClosed();
}

bool ConnectionManager::EndSearchIfExpired() {
    if (m_searchDeadline.isForever() || !m_searchDeadline.hasExpired() || Connected())
        return false;
    SetSearching(false);
    emit SearchFailed();
    return true;
}

void ConnectionManager::SearchRound() {
    ConnectionT.stop();
    if (!AutoSearchActive || EndSearchIfExpired())
        return;
    if (!MayOpen()) {
        ConnectionT.start(); // tried again once the close or the request has ended
        return;
    }
    bool keepSearching = true;
    try {
        if (!m_exchange.Connected()) {
            if (OpenUsbLink(kUsbPortName, SearchTimeout, true, true)) {
                keepSearching = false;
            } else {
                for (const QString& name : m_serial.PortList()) {
                    // Close pressed meanwhile: connecting another port now would leave the
                    // window showing "closed" over an open connection.
                    if (!AutoSearchActive)
                        break;
                    if (OpenComLinkFor(name.trimmed(), SearchTimeout, true)) {
                        keepSearching = false;
                        break;
                    }
                }
            }
        }
    } catch (...) {
        // The search goes on at the next tick.
    }
    if (keepSearching && AutoSearchActive && !EndSearchIfExpired())
        ConnectionT.start();
    QCoreApplication::processEvents();
}

void ConnectionManager::OnSerialPortLost(const QString& reason) {
    // The serial device went away under an open connection: close it as Close would, which
    // also ends a request waiting for it, and say why.
    if (!m_exchange.Connected() || m_usb.LinkInUse())
        return;
    const QString name = PortName;
    const QString why = m_serial.LostByHangUp() ? LoadText(kHangUp) : reason;
    LogNote(name + QStringLiteral(": ") + LoadText(kDeviceGone) + why);
    CloseConnection();
    emit ConnectionLost(why);
    if (m_searchResumes) {
        // A search without deadline looks for a device again.
        SetSearching(true);
        if (!ConnectionT.isActive())
            ConnectionT.start();
    }
}
