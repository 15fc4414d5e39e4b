#include "protocol/Dispatcher.h"

#include "protocol/Cp1251.h"
#include "protocol/Exchange.h"
#include "protocol/Frame.h"
#include "protocol/Notices.h"
#include "protocol/TrafficLog.h"
#include "resources/StringTable.h"

namespace {

constexpr qint16 kDeviceError = 5;
constexpr qint16 kAcknowledge = 30;
constexpr quint16 kFactoryResetDone = 343;
constexpr int kSerialNumberLength = 10;
// The command numbers in use all fit a signed 16-bit field; sequence numbers fill 16 bits.
constexpr qint32 kLargestCommand = 32767;
constexpr qint32 kLargestSeq = 65535;

} // namespace

const QString& FrameFields::Text(qsizetype index) const {
    if (index < 0 || index >= m_fields.size())
        throw FrameFieldError("missing field");
    return m_fields.at(index);
}

qint32 FrameFields::Integer(qsizetype index) const {
    qint32 value = 0;
    if (!ParseDecimal(Text(index), &value))
        throw FrameFieldError("field is not a number");
    return value;
}

Dispatcher::Dispatcher(Exchange& exchange, TrafficLog& log) : m_exchange(exchange), m_log(log) {}

void Dispatcher::RegisterHandler(qint16 command, Handler handler) {
    m_handlers[command] = std::move(handler);
}

void Dispatcher::UnregisterHandler(qint16 command) {
    m_handlers.erase(command);
}

void Dispatcher::ShowDeviceError(const QString& text) {
    if (m_notices)
        m_notices->Tell(NoticeKind::DeviceError, text);
}

bool Dispatcher::ParseMessage(const QString& line, bool checkCrc, qint16* commandOut,
                              quint16* seqOut) {
    // Only characters the link can carry take part: the same text the checksum covered.
    const QString trimmed = FromCp1251(ToCp1251(TrimControls(line)));
    if (!trimmed.startsWith(QStringLiteral("$$")))
        return false;
    if (checkCrc && !CheckCrcTrailer(trimmed)) {
        m_log.LogTraffic(QString(), TrafficPrefix::BadCrc() + trimmed, true);
        return false;
    }
    try {
        const QStringList fields = SplitFields(trimmed.mid(2));
        if (fields.size() < 2)
            return false;
        qint32 command = 0;
        qint32 seq = 0;
        if (!ParseDecimal(fields.at(0), &command) || !ParseDecimal(fields.at(1), &seq))
            return false;
        // Cut to 16 bits, $$65917 would act as command 381: out of range is malformed.
        if (command < 0 || command > kLargestCommand || seq < 0 || seq > kLargestSeq)
            return false;
        const FrameFields frame(trimmed, fields, qint16(command), quint16(seq));
        if (commandOut)
            *commandOut = frame.Command();
        if (seqOut)
            *seqOut = frame.Seq();
        m_exchange.NoteReceivedCommand(frame.Command());

        if (frame.Command() == kDeviceError) {
            const QString text = frame.Text(2);
            ShowDeviceError(text);
            // Told to the exchange after the notice: a box may have stood open meanwhile, and
            // an acknowledgement that came during it still counts.
            m_exchange.NoteDeviceError(text);
        } else if (frame.Command() == kAcknowledge) {
            m_exchange.AcceptAcknowledgement(frame.Seq());
        } else {
            // Copied: a handler may register or unregister rows while it runs.
            const auto it = m_handlers.find(frame.Command());
            if (it != m_handlers.end()) {
                const Handler handler = it->second;
                handler(frame);
            }
        }
        m_exchange.StopIfAwaitedArrived();
        return true;
    } catch (...) {
        // Whatever the handler did before it failed stays done; the line is plain text.
        return false;
    }
}

void Dispatcher::HandleIncomingLine(const QString& line) {
    if (ParseMessage(line, true)) {
        m_log.LogTraffic(line, TrafficPrefix::Received());
        return;
    }
    m_log.LogTraffic(line, TrafficPrefix::Debug(), true);
    ScanNotices(line);
}

void Dispatcher::ScanNotices(const QString& line) {
    const QString serialTag = QStringLiteral("SN# ");
    const qsizetype sn = line.indexOf(serialTag);
    if (sn >= 0 && SerialNumberNotice)
        SerialNumberNotice(line.mid(sn + serialTag.size(), kSerialNumberLength));
    if (line.contains(QStringLiteral("System is started!")) && SystemStartedNotice)
        SystemStartedNotice();
    if (line.contains(QStringLiteral("Resetting device to the factory state."))) {
        if (FactoryResetNotice)
            FactoryResetNotice();
        if (m_notices)
            m_notices->Tell(NoticeKind::Information, LoadText(kFactoryResetDone));
    }
}
