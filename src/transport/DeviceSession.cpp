/*
 * Builds every part of one session and joins them with hooks, so the parts never call each other
 * directly. The constructor builds the parts in member order, each taking references to parts
 * built before it. Wire then routes the exchange's writes to the HID unit or the serial link,
 * feeds lines from both links into one dispatcher, registers the handlers of identity, settings,
 * numbers and status there, and passes the numbers table's emptying and rebuilding on to the
 * session's own hooks. SetView and SetDialogs hand the window and the message boxes to the parts
 * that use them.
 */
#include "transport/DeviceSession.h"

#include "config/AuthorizedNumbers.h"
#include "config/DeviceOperations.h"
#include "config/DeviceStatus.h"
#include "config/NumbersMT.h"
#include "config/SettingsCatalogue.h"
#include "config/SettingsValues.h"
#include "firmware/DeviceIdentity.h"
#include "protocol/Dispatcher.h"
#include "protocol/Exchange.h"
#include "protocol/TrafficLog.h"
#include "transport/ConnectionManager.h"
#include "transport/ConnectionView.h"
#include "transport/HIDComm.h"
#include "transport/SerialLink.h"
#include "transport/UsbPolling.h"

// Members are built in their declaration order in the header, which matches this list, so each
// reference passed in points at an object that already exists. If HIDComm throws, the parts
// already built are destroyed again.
DeviceSession::DeviceSession(QObject* parent)
    : QObject(parent), m_log(std::make_unique<TrafficLog>()),
      m_exchange(std::make_unique<Exchange>(*m_log)),
      m_dispatcher(std::make_unique<Dispatcher>(*m_exchange, *m_log)),
      m_identity(std::make_unique<DeviceIdentity>()),
      m_hid(std::make_unique<HIDComm>(HIDComm::KorvelVendorId, HIDComm::KorvelProductId,
                                      HIDComm::KorvelBufferSize)),
      m_usb(std::make_unique<UsbPolling>(*m_hid, *m_log)), m_serial(std::make_unique<SerialLink>()),
      m_connection(std::make_unique<ConnectionManager>(*m_exchange, *m_log, *m_identity, *m_hid,
                                                       *m_usb, *m_serial)),
      m_values(std::make_unique<SettingsValues>()),
      m_settings(std::make_unique<SettingsCatalogue>(*m_exchange, *m_identity, *m_values)),
      m_numbersTable(std::make_unique<NumbersMT>()),
      m_numbers(std::make_unique<AuthorizedNumbers>(*m_exchange, *m_identity, *m_numbersTable)),
      m_status(std::make_unique<DeviceStatus>(*m_exchange)),
      m_operations(
          std::make_unique<DeviceOperations>(*m_exchange, *m_identity, *m_settings, *m_numbers)) {
    Wire();
}

DeviceSession::~DeviceSession() {
    // The window may already be gone; nothing below may reach it.
    m_view = nullptr;
    m_identity->SetView(nullptr);
    m_connection->SetView(nullptr);
    // Timers and the port stop before the parts they call into go away.
    m_connection->ConnectionT.stop();
    m_usb->USBCommReadT.stop();
    m_serial->CloseComLink();
}

void DeviceSession::SetDialogs(OperatorDialogs* dialogs) {
    m_dispatcher->SetDialogs(dialogs);
    m_connection->SetDialogs(dialogs);
    m_settings->SetDialogs(dialogs);
    m_numbers->SetDialogs(dialogs);
    m_operations->SetDialogs(dialogs);
}

void DeviceSession::SetView(ConnectionView* view) {
    m_view = view;
    // Replaced on each SetView; the operations' enabling requests go through connection management
    // rather than straight to the window.
    m_operations->SetDeviceControls = [this](bool enable) {
        m_connection->SetOperationControls(enable);
    };
    m_identity->SetView(view);
    m_connection->SetView(view);
    // The port list fills itself when it comes into being.
    if (view)
        m_connection->RefreshBtnClick();
}

void DeviceSession::Wire() {
    LinkWriters& writers = m_exchange->Writers;
    writers.UsbIsOpen = [this] { return m_hid->IsOpen(); };
    // HIDComm cuts the frame into 65-byte reports with report id 0. For example, 100 bytes become
    // one report with 64 data bytes and one with 36 data bytes padded with zeros. The count
    // written is not used here.
    writers.UsbWrite = [this](const QByteArray& bytes) {
        m_hid->WriteData(reinterpret_cast<const unsigned char*>(bytes.constData()),
                         int(bytes.size()), 0, HIDComm::ReportSize);
    };
    writers.SerialIsConnected = [this] { return m_serial->Connected(); };
    writers.SerialWrite = [this](const QByteArray& bytes) { m_serial->Write(bytes); };
    m_exchange->ShowBusy = [this] { m_connection->ShowBusy(); };
    m_exchange->HideBusy = [this] { m_connection->HideBusy(); };
    m_exchange->AutoSearchActive = [this] { return m_connection->AutoSearchActive; };

    m_identity->RegisterHandlers(*m_dispatcher);
    m_settings->RegisterHandlers(*m_dispatcher);
    m_numbers->RegisterHandlers(*m_dispatcher);
    m_status->RegisterHandlers(*m_dispatcher);
    m_identity->UsbLinkInUse = [this] { return m_hid->IsOpen(); };
    // The table is emptied before the session hook runs, so a listener already sees it empty.
    m_identity->EmptyNumbersTable = [this] {
        m_numbersTable->EmptyTable();
        if (EmptyNumbersTable)
            EmptyNumbersTable();
    };
    const auto rebuild = [this] {
        m_numbersTable->RebuildNumbersTable(*m_identity);
        if (RebuildNumbersTable)
            RebuildNumbersTable();
    };
    // When the system-started notice arrives, update mode ends; the table is rebuilt only while
    // the identity reports bootloader mode.
    m_dispatcher->SystemStartedNotice = [this, rebuild] {
        if (m_view)
            m_view->SetUpdateMode(false);
        if (m_identity->BootloaderMode)
            rebuild();
    };
    m_operations->SetBusy = [this](bool busy) { m_connection->Busy = busy; };

    const auto toDispatcher = [this](const QString& line) {
        m_dispatcher->HandleIncomingLine(line);
    };
    m_serial->LineReceived = toDispatcher;
    m_usb->LineReceived = toDispatcher;
    m_usb->OpenUsbLink = [this](const QString& name, int timeoutMs, bool logSuccess,
                                bool logMissing) {
        return m_connection->OpenUsbLink(name, timeoutMs, logSuccess, logMissing);
    };
    // Polling asks the exchange whether a connection is wanted and whether a request is waiting.
    m_usb->ConnectionWanted = [this] { return m_exchange->Connected; };
    m_usb->ExchangeWaiting = [this] { return m_exchange->InProgress(); };
    m_usb->DeviceLost = [this] { m_exchange->LinkChanged(); };
    connect(m_exchange.get(), &Exchange::WaitingChanged, m_usb.get(),
            &UsbPolling::SetRequestWaiting);

    // This copies the std::function by value, so it must come after the assignment above; placed
    // earlier, it would copy an empty hook.
    m_connection->EmptyNumbersTable = m_identity->EmptyNumbersTable;
    m_connection->RebuildNumbersTable = rebuild;
}
