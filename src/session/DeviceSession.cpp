/*
 * Builds every part of the device tool and wires them into one session that the front end drives
 * and listens to. The constructor creates the traffic log, exchange, dispatcher, links, connection
 * manager, settings, numbers, operations, script, firmware and status monitor parts, each taking
 * references to parts made before it. Wire routes lines from both links to the dispatcher and
 * funnels every part's notices through one Notices object, re-emitted as the session's Notice. It
 * also ties the gate, exchange and connection signals to the monitor, the operations and the busy
 * indicator. WireUnit feeds identity, settings, numbers and connection events into the UnitModel
 * before the session re-emits them. Options are copied into the parts' own fields, and the
 * sequence number carries over between runs through a SequenceStore record.
 */
#include "session/DeviceSession.h"

#include "config/AuthorizedNumbers.h"
#include "config/DeviceOperations.h"
#include "config/DeviceStatus.h"
#include "config/NumbersTable.h"
#include "config/SettingsCatalogue.h"
#include "config/SettingsValues.h"
#include "firmware/DeviceIdentity.h"
#include "firmware/FirmwareUpdate.h"
#include "firmware/ScriptDocument.h"
#include "firmware/ScriptTransfer.h"
#include "history/HistoryWriter.h"
#include "protocol/Dispatcher.h"
#include "protocol/Exchange.h"
#include "protocol/OperationGate.h"
#include "protocol/SequenceStore.h"
#include "protocol/TrafficLog.h"
#include "session/StatusMonitor.h"
#include "session/UnitModel.h"
#include "transport/ConnectionManager.h"
#include "transport/HIDComm.h"
#include "transport/SerialLink.h"
#include "transport/UsbLink.h"

// Members are initialised in the order the class declares them, so every part handed by reference
// to another must be declared ahead of it. Wire runs only after all of them exist.
DeviceSession::DeviceSession(QObject* parent)
    : QObject(parent), m_notices(std::make_unique<Notices>()),
      m_log(std::make_unique<TrafficLog>()), m_exchange(std::make_unique<Exchange>(*m_log)),
      m_dispatcher(std::make_unique<Dispatcher>(*m_exchange, *m_log)),
      m_identity(std::make_unique<DeviceIdentity>()),
      m_hid(std::make_unique<HIDComm>(HIDComm::KorvelVendorId, HIDComm::KorvelProductId,
                                      HIDComm::KorvelBufferSize)),
      m_usb(std::make_unique<UsbLink>(*m_hid, *m_log)), m_serial(std::make_unique<SerialLink>()),
      m_gate(std::make_unique<OperationGate>()),
      m_connection(std::make_unique<ConnectionManager>(*m_exchange, *m_log, *m_identity, *m_usb,
                                                       *m_serial, *m_gate)),
      m_values(std::make_unique<SettingsValues>()),
      m_settings(std::make_unique<SettingsCatalogue>(*m_exchange, *m_identity, *m_values)),
      m_unit(std::make_unique<UnitModel>()), m_numbersTable(std::make_unique<NumbersTable>()),
      m_numbers(std::make_unique<AuthorizedNumbers>(*m_exchange, *m_identity, *m_numbersTable)),
      m_status(std::make_unique<DeviceStatus>(*m_exchange)),
      m_operations(std::make_unique<DeviceOperations>(*m_exchange, *m_identity, *m_settings,
                                                      *m_numbers, *m_status, *m_gate)),
      m_script(std::make_unique<ScriptDocument>()),
      m_scripts(std::make_unique<ScriptTransfer>(*m_script, *m_exchange, *m_dispatcher, *m_gate)),
      m_firmware(std::make_unique<FirmwareUpdate>(FirmwareUpdateContext{
          *m_exchange, *m_dispatcher, *m_identity, *m_connection, *m_usb, *m_log, *m_gate})),
      m_monitor(std::make_unique<StatusMonitor>(*m_exchange, *m_gate, *m_status, *m_identity)) {
    Wire();
}

DeviceSession::~DeviceSession() {
    // The front end may already be gone; nothing below may reach it.
    m_identity->SetView(nullptr);
    // Disconnecting every signal of the Notices object also drops its forwarding to the session's
    // Notice, so parts reporting during teardown reach no listener.
    m_notices->disconnect();
    // Rows still on their way get their short wait; a front end that wants to tell what was
    // lost flushes before it ends.
    if (m_history)
        m_history->Flush(m_options.HistoryFlushMs);
    m_history.reset();
    m_firmware->EndWithoutBox();
    m_scripts->CancelUpload();
    m_monitor->Shutdown();
    // Timers and the port stop before the parts they call into go away.
    m_connection->ConnectionT.stop();
    m_usb->USBCommReadT.stop();
    m_serial->Close();
    // Saved after the timers stop and the port closes, so the number recorded is the exchange's
    // last.
    SaveSequence();
    // The update leaves the dispatcher before the dispatcher goes.
    m_firmware.reset();
}

void DeviceSession::SetIdentityView(IdentityView* view) {
    // DeviceIdentity holds the view; the destructor sets it back to null before anything else.
    m_identity->SetView(view);
}

// The defaults of the options are the parts' own.
static_assert(SessionOptions().ExchangeWaitMs == Exchange::DefaultTimeoutMs);
static_assert(SessionOptions().OpenTimeoutMs == ConnectionManager::OpenTimeoutMs);
static_assert(SessionOptions().SearchTimeoutMs == ConnectionManager::SearchTimeoutMs);
static_assert(SessionOptions().SearchIntervalMs == ConnectionManager::SearchIntervalMs);
static_assert(SessionOptions().ReopenTimeoutMs == UsbLink::ReopenTimeoutMs);
static_assert(SessionOptions().UsbPollMs == UsbLink::DefaultIntervalMs);
static_assert(SessionOptions().UsbWaitingPollMs == UsbLink::WaitingIntervalMs);
static_assert(SessionOptions().LoaderWaitMs == FirmwareUpdate::DefaultLoaderWaitMs);
// ComeBackWaitMs shares the loader wait's default.
static_assert(SessionOptions().ComeBackWaitMs == FirmwareUpdate::DefaultLoaderWaitMs);
static_assert(SessionOptions().ChunkWaitMs == FirmwareUpdate::DefaultChunkWaitMs);
static_assert(SessionOptions().RestartWaitMs == DeviceOperations::DefaultRestartWaitMs);

// Keeps the whole set in m_options, which the destructor reads for the history flush wait, and
// copies each option into the field of the part that uses it.
void DeviceSession::SetOptions(const SessionOptions& options) {
    m_options = options;
    m_connection->ExchangeTimeout = options.ExchangeWaitMs;
    // An open connection takes the new wait at once, unless a request is waiting now.
    if (m_connection->Connected() && !m_exchange->InProgress())
        m_exchange->SetTimeoutMs(options.ExchangeWaitMs);
    m_connection->OpenTimeout = options.OpenTimeoutMs;
    m_connection->SearchTimeout = options.SearchTimeoutMs;
    m_connection->ConnectionT.setInterval(options.SearchIntervalMs);
    m_usb->ReopenTimeout = options.ReopenTimeoutMs;
    m_usb->IdleInterval = options.UsbPollMs;
    m_usb->WaitingInterval = options.UsbWaitingPollMs;
    // Re-sending the current waiting state lets the link choose between the new idle and waiting
    // intervals now, rather than at the next change of state.
    m_usb->SetRequestWaiting(m_exchange->Waiting());
    m_firmware->LoaderWaitMs = options.LoaderWaitMs;
    m_firmware->ComeBackWaitMs = options.ComeBackWaitMs;
    m_firmware->ChunkWaitMs = options.ChunkWaitMs;
    m_operations->RestartWaitMs = options.RestartWaitMs;
    m_exchange->TrailingWaitMs = options.TrailingErrorWaitMs;
}

Outcome DeviceSession::Connect(const PortOption& port) {
    return m_connection->Connect(port);
}

void DeviceSession::Search(int deadlineMs, bool firstTickNow) {
    m_connection->Search(deadlineMs, firstTickNow);
}

void DeviceSession::Close() {
    m_connection->Close();
}

bool DeviceSession::IsConnected() const {
    return m_connection->Connected();
}

bool DeviceSession::IsSearching() const {
    return m_connection->Searching();
}

bool DeviceSession::Busy() const {
    return m_gate->Busy();
}

bool DeviceSession::Active() const {
    // Differs from Busy: Busy follows the operation gate, while m_active is the busy-indicator
    // state that Wire keeps from requests and the search.
    return m_active;
}

bool DeviceSession::RequestWaiting() const {
    return m_exchange->InProgress();
}

void DeviceSession::ContinueSequenceNumbers(const QString& recordPath) {
    // An empty path means the store's default record. The loaded number becomes both the
    // exchange's next sequence number and m_sequenceStart, which SaveSequence passes along with
    // the furthest number reached.
    m_sequenceRecord = recordPath.isEmpty() ? SequenceStore::DefaultPath() : recordPath;
    m_sequenceStart = SequenceStore(m_sequenceRecord).LoadNext();
    m_exchange->SetNextSeqNo(m_sequenceStart);
}

void DeviceSession::SaveSequence() {
    // Does nothing until ContinueSequenceNumbers has named a record. Called on close and in the
    // destructor.
    if (!m_sequenceRecord.isEmpty())
        SequenceStore(m_sequenceRecord).SaveFurthest(m_sequenceStart, m_exchange->NextSeqNo());
}

void DeviceSession::Wire() {
    m_dispatcher->SetNotices(m_notices.get());
    m_settings->SetNotices(m_notices.get());
    m_numbers->SetNotices(m_notices.get());
    m_operations->SetNotices(m_notices.get());
    m_scripts->SetNotices(m_notices.get());
    m_firmware->SetNotices(m_notices.get());
    connect(m_notices.get(), &Notices::Notice, this, &DeviceSession::Notice);
    // Registering these handlers is what lets dispatched lines reach identity, settings, numbers
    // and status.
    m_identity->RegisterHandlers(*m_dispatcher);
    m_settings->RegisterHandlers(*m_dispatcher);
    m_numbers->RegisterHandlers(*m_dispatcher);
    m_status->RegisterHandlers(*m_dispatcher);
    m_scripts->SetSettingsUnit({m_settings.get(), m_identity.get(), m_numbersTable.get()});
    m_identity->UsbLinkInUse = [this] { return m_hid->IsOpen(); };
    // Clears the table and tells the unit model, then calls the front end's callback if one is
    // set. The same function is handed to the connection manager below.
    m_identity->EmptyNumbersTable = [this] {
        m_numbersTable->EmptyTable();
        m_unit->NumbersEmptied();
        if (EmptyNumbersTable)
            EmptyNumbersTable();
    };
    // Redraws the numbers table from the identity and passes its row count to the model before the
    // optional front-end callback. For example, 30 rows gives NumbersRebuilt(30).
    const auto rebuild = [this] {
        m_numbersTable->RebuildNumbersTable(*m_identity);
        m_unit->NumbersRebuilt(int(m_numbersTable->Rows().size()));
        if (RebuildNumbersTable)
            RebuildNumbersTable();
    };
    // A start report goes to firmware and operations first and then leaves update mode. The
    // numbers table is rebuilt only while the identity is in bootloader mode.
    m_dispatcher->SystemStartedNotice = [this, rebuild] {
        m_firmware->UnitStarted();
        m_operations->UnitStarted();
        emit UpdateModeRequested(false);
        if (m_identity->BootloaderMode)
            rebuild();
    };
    // The operations and the unit model hear of the reset before the signal goes out, keeping the
    // model-first order WireUnit describes.
    m_dispatcher->FactoryResetNotice = [this] {
        m_operations->FactoryResetNoticed();
        m_unit->FactoryReset();
        emit FactoryResetNoticed();
    };

    // Every link hands its lines to the dispatcher.
    for (::Link* link : {static_cast<::Link*>(m_serial.get()), static_cast<::Link*>(m_usb.get())})
        connect(link, &::Link::LineReceived, this,
                [this](const QString& line) { m_dispatcher->HandleIncomingLine(line); });
    // The link reopens itself through the connection manager, under the port name USB, with the
    // timeout it is given.
    m_usb->Reopen = [this](int timeoutMs) {
        return m_connection->OpenUsbLink(QStringLiteral("USB"), timeoutMs, true, false);
    };
    // Through these the link asks the exchange whether a connection is wanted and whether a reply
    // is pending, without holding the exchange.
    m_usb->ConnectionWanted = [this] { return m_exchange->Connected(); };
    m_usb->ExchangeWaiting = [this] { return m_exchange->InProgress(); };
    // WireUnit adds a second handler to the same loss for the unit model.
    connect(m_usb.get(), &::Link::Lost, this, [this] { m_exchange->LinkChanged(); });
    connect(m_exchange.get(), &Exchange::WaitingChanged, m_usb.get(), &UsbLink::SetRequestWaiting);

    // A restarted USB unit leaves the bus and is taken up again: that shows it started too.
    connect(m_connection.get(), &ConnectionManager::ConnectionOpened, m_operations.get(),
            [this] { m_operations->UnitStarted(); });
    connect(m_connection.get(), &ConnectionManager::ConnectionClosed, m_operations.get(),
            [this] { m_operations->ConnectionEnded(); });
    // The manager uses the same empty and rebuild steps, so tables redrawn on connect or close
    // also reach the unit model and the front end.
    m_connection->EmptyNumbersTable = m_identity->EmptyNumbersTable;
    m_connection->RebuildNumbersTable = rebuild;

    // The busy indicator follows the waits and the search.
    const auto activity = [this] {
        // A background reading is no wait of the operator's.
        const bool active = (m_exchange->InProgress() && !m_exchange->BackgroundInFlight()) ||
                            m_connection->Searching();
        // Only a change is emitted, so repeated checks never repeat ActivityChanged.
        if (active == m_active)
            return;
        m_active = active;
        emit ActivityChanged(active);
    };
    connect(m_exchange.get(), &Exchange::FrameWritten, this, &DeviceSession::FrameSent);
    // Turning the indicator on happens at once. Turning it off waits for the queued check, so a
    // search still running or a new wait started in the meantime keeps it on.
    connect(m_exchange.get(), &Exchange::WaitingChanged, this, [this, activity](bool waiting) {
        if (waiting && !m_active) {
            m_active = true;
            emit ActivityChanged(true);
        } else if (!waiting) {
            // The send ends right after this signal; judge once it has.
            QMetaObject::invokeMethod(this, activity, Qt::QueuedConnection);
        }
    });
    // A search starting or stopping can start or end activity on its own, so each change is
    // followed by a check.
    connect(m_connection.get(), &ConnectionManager::SearchingChanged, this,
            [this, activity](bool searching) {
                emit SearchingChanged(searching);
                activity();
            });

    connect(m_gate.get(), &OperationGate::BusyChanged, this, &DeviceSession::BusyChanged);
    // An operation hears only the unit's reports about its own requests.
    connect(m_gate.get(), &OperationGate::BusyChanged, m_exchange.get(), [this](bool busy) {
        if (busy)
            m_exchange->ClearTrailing();
    });
    // The monitor reads between operations and while a device is connected.
    connect(m_gate.get(), &OperationGate::BusyChanged, m_monitor.get(),
            [this](bool busy) { m_monitor->OperationChanged(busy); });
    connect(m_connection.get(), &ConnectionManager::ConnectionOpened, m_monitor.get(),
            [this] { m_monitor->LinkUp(); });
    connect(m_connection.get(), &ConnectionManager::ConnectionClosed, m_monitor.get(),
            [this] { m_monitor->LinkDown(); });
    connect(m_serial.get(), &SerialLink::ConnectedChanged, this, &DeviceSession::SerialOpenChanged);
    // WireUnit connects ConnectionLost to the unit model before the session's Lost is connected
    // below, so on a lost link the model is updated before Lost reaches listeners.
    WireUnit();
    ForwardProgress();
    connect(m_connection.get(), &ConnectionManager::ConnectionLost, this, &DeviceSession::Lost);
    connect(m_connection.get(), &ConnectionManager::SearchFailed, this,
            &DeviceSession::SearchFailed);
    connect(m_firmware.get(), &FirmwareUpdate::UpdateModeRequested, this,
            &DeviceSession::UpdateModeRequested);
}

void DeviceSession::SettingTyped(Setting s) {
    // The session keeps no state for typed settings; the unit model holds the mark.
    m_unit->SettingTyped(s);
}

void DeviceSession::WireUnit() {
    // The unit model hears of every event first, so that whoever follows the session's
    // signals reads the model as it is after the event.
    UnitModel& unit = *m_unit;
    // Until a unit tells its version every setting counts.
    unit.Holds = [this](Setting s) { return m_identity->FwVersion <= 0 || m_settings->Offered(s); };
    // Values that came from a reply came from the unit connected now; a file's lines pass
    // the same handlers and are marked as the file's right after.
    m_settings->Received = [&unit](Setting s) { unit.SettingRead(s); };
    m_settings->Uploaded = [&unit](Setting s) { unit.SettingWritten(s); };
    m_operations->NumbersRead = [&unit] { unit.NumbersRead(); };
    m_numbers->RowReceived = [&unit](int id) { unit.NumberRowRead(id); };
    m_numbers->RowWritten = [&unit](int id) { unit.NumberRowWritten(id); };
    // A row the operator edited is marked changed until an upload takes it.
    connect(m_numbersTable.get(), &NumbersTable::RowChanged, this, [this](int index) {
        // The signal's index is shifted by one for Row. A null row, or one whose REC_IS_CHANGED is
        // 0, marks nothing.
        const NumberRow* row = m_numbersTable->Row(index + 1);
        if (row && row->REC_IS_CHANGED != 0)
            m_unit->NumberRowTyped(row->ID);
    });
    // The tab and the written and total counts pass through unchanged, for example 12 of 40
    // written.
    m_operations->UploadStopped = [&unit](SettingTab tab, int written, int total) {
        unit.UploadStopped(tab, written, total);
    };
    m_operations->RestartSent = [&unit] { unit.Restarted(); };
    // The path becomes m_appliedFile, and each setting and row in LastApplied is marked as loaded
    // from it. This overrides the read marks the same handlers set while the file's lines passed.
    connect(m_scripts.get(), &ScriptTransfer::SettingsFileApplied, this,
            [this](const QString& path) {
                m_appliedFile = path;
                for (Setting s : m_scripts->LastApplied().Settings)
                    m_unit->SettingLoaded(s, path);
                for (int id : m_scripts->LastApplied().Rows)
                    m_unit->NumberRowLoaded(id, path);
            });
    connect(m_firmware.get(), &FirmwareUpdate::SettingsCleared, m_unit.get(),
            &UnitModel::SettingsCleared);

    connect(m_identity.get(), &DeviceIdentity::SerialNumberChanged, m_unit.get(),
            &UnitModel::SerialNumberTold);
    connect(m_identity.get(), &DeviceIdentity::SimIdChanged, m_unit.get(), &UnitModel::SimIdTold);
    // The version reaches the model only while it sees a connected or bootloader link, so a
    // version reply during a search or after a close changes nothing.
    connect(m_identity.get(), &DeviceIdentity::VersionReplyHandled, this, [this] {
        if (m_unit->Link() == UnitModel::LinkState::Connected ||
            m_unit->Link() == UnitModel::LinkState::Bootloader)
            m_unit->VersionTold(m_identity->DeviceVersionText, m_identity->BootloaderMode);
    });
    connect(m_connection.get(), &ConnectionManager::SearchingChanged, m_unit.get(),
            &UnitModel::SearchChanged);
    connect(m_connection.get(), &ConnectionManager::ConnectionOpened, this,
            [this](const QString& portName) {
                // m_unitSeen is set only when a connection opens while m_recordDepth is above
                // zero. The model receives the identity as it stands at that moment, before
                // Connected is emitted.
                if (m_recordDepth > 0)
                    m_unitSeen = true;
                UnitIdentity told;
                told.VersionText = m_identity->DeviceVersionText;
                told.SerialNumber = m_identity->SerialNumber;
                told.SimId = m_identity->SimId;
                told.Bootloader = m_identity->BootloaderMode;
                m_unit->Connected(portName, told);
                emit Connected(portName);
            });
    connect(m_usb.get(), &::Link::Lost, this, [this](const QString& reason) {
        // A USB loss counts only while the exchange still holds a connection. It passes true,
        // where the connection manager's loss further down passes false.
        if (!m_exchange->Connected())
            return;
        m_unit->LinkLost(reason, true);
        emit UsbLost();
    });
    connect(m_connection.get(), &ConnectionManager::ConnectionClosed, this, [this] {
        m_unit->Closed();
        // Clearing the applied file and saving the sequence record both happen before Closed is
        // emitted, so listeners find them already done.
        m_appliedFile.clear();
        SaveSequence();
        emit Closed();
    });
    connect(m_connection.get(), &ConnectionManager::ConnectionLost, m_unit.get(),
            [this](const QString& reason) { m_unit->LinkLost(reason, false); });
}
