/*
 * Plays the device end of the serial link. Receive collects bytes into CR LF lines, and HandleLine
 * trims each line, decodes it from CP1251 and parses it as a frame. HandleLine then applies the
 * receive-side faults: silence, an injected disconnect after a frame count, and ignoring a
 * repeated sequence number. It may delay the request, then passes it to Dispatch, which tries a
 * custom handler, then a built-in one, and otherwise only acknowledges. Everything sent goes
 * through Emit, which may corrupt a frame's checksum. Emit then either signals Transmit at once or
 * queues the line and releases it on a timer at the simulated baud rate.
 */
#include "DeviceSimulator.h"

#include "SimFrameReader.h"

#include "protocol/Cp1251.h"
#include "protocol/Frame.h"

namespace {

// Same bound as the tool's packet collector: a line that never ends is dropped.
constexpr qsizetype kMaxLineBuffer = 1000000;

// Strips every byte up to 0x20 (space and control characters) from both ends; a line made only of
// such bytes becomes empty.
QByteArray TrimControl(const QByteArray& raw) {
    qsizetype begin = 0;
    qsizetype end = raw.size();
    while (begin < end && static_cast<unsigned char>(raw.at(begin)) <= 0x20)
        ++begin;
    while (end > begin && static_cast<unsigned char>(raw.at(end - 1)) <= 0x20)
        --end;
    return raw.mid(begin, end - begin);
}

// The frame with its checksum changed so that the tool's test fails.
QString CorruptChecksum(const QString& frame) {
    // The number after the last '*' goes up by one and wraps at 16 bits, so "*65535" becomes "*0".
    // A trailer that does not parse counts as 0 and becomes "*1". A line without '*' is returned
    // unchanged.
    const qsizetype star = frame.lastIndexOf(QLatin1Char('*'));
    if (star < 0)
        return frame;
    const quint16 crc = quint16(frame.mid(star + 1).toUInt() + 1);
    return frame.left(star + 1) + QString::number(crc);
}

// Counts 10 bits per byte (start, eight data, stop) and rounds up to whole milliseconds. For
// example, 12 bytes at 9600 baud give (120000 + 9599) / 9600 = 13 ms. A baud rate of zero or less
// gives 0.
int WireTimeMs(qsizetype bytes, int baud) {
    if (baud <= 0)
        return 0;
    const qint64 bits = qint64(bytes) * 10 * 1000;
    return int((bits + baud - 1) / baud);
}

} // namespace

// Single-shot, so each timeout releases one queued line and SendPacedNext rearms the timer for the
// next one.
DeviceSimulator::DeviceSimulator(QObject* parent) : QObject(parent) {
    m_paceTimer.setSingleShot(true);
    m_paceTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_paceTimer, &QTimer::timeout, this, &DeviceSimulator::SendPacedNext);
    RegisterBuiltIns();
}

void DeviceSimulator::SetHandler(int command, Handler handler) {
    // An empty handler erases the custom entry, so Dispatch falls back to the built-in handler or
    // a plain acknowledgement.
    if (handler)
        m_custom[command] = std::move(handler);
    else
        m_custom.erase(command);
}

void DeviceSimulator::Start() {
    SendDebugLine(QStringLiteral("SN# ") + m_state.SerialNumber);
    SendDebugLine(QStringLiteral("System is started!"));
}

void DeviceSimulator::Receive(const QByteArray& bytes) {
    m_rxBuffer += bytes;
    for (;;) {
        const qsizetype end = m_rxBuffer.indexOf("\r\n");
        if (end < 0)
            break;
        const QByteArray line = m_rxBuffer.left(end);
        m_rxBuffer.remove(0, end + 2);
        HandleLine(line);
    }
    // Runs after all complete lines are taken out, so only an unterminated remainder of at least
    // kMaxLineBuffer bytes is discarded.
    if (m_rxBuffer.size() >= kMaxLineBuffer)
        m_rxBuffer.clear();
}

void DeviceSimulator::HandleLine(const QByteArray& raw) {
    const QString line = FromCp1251(TrimControl(raw));
    emit LineReceived(line);
    // A silent or restarting device still reports the line through LineReceived but does not
    // answer it.
    if (m_faults.Silent || m_restarting)
        return;
    // The device's own strict reading: a frame the tool forms wrongly is not answered.
    SimFrame frame;
    if (!ReadSimFrame(line, &frame))
        return;

    ++m_receivedFrames;
    // -1 turns the fault off. With N, N frames pass, and the next one is dropped unanswered and
    // disconnects. For example, with 2 the third frame triggers the disconnect, and the value is
    // reset to -1.
    if (m_faults.DisconnectAfterFrames >= 0) {
        if (m_faults.DisconnectAfterFrames == 0) {
            m_faults.DisconnectAfterFrames = -1;
            m_rxBuffer.clear();
            emit Disconnected();
            return;
        }
        --m_faults.DisconnectAfterFrames;
    }

    // A resend carries the number its command had last time.
    const auto last = m_lastSeqOf.find(frame.Command);
    // The last number is recorded on every frame, so only an immediate resend with the same number
    // counts as repeated. Acknowledgements (command 30) are never treated as repeats.
    const bool repeated =
        frame.Command != 30 && last != m_lastSeqOf.end() && last->second == frame.SeqNo;
    m_lastSeqOf[frame.Command] = frame.SeqNo;
    if (repeated && m_faults.IgnoreRepeatedSeq) {
        // Only acknowledged and not dispatched, so the resent command's handler does not run
        // twice.
        SendAck(frame.SeqNo);
        return;
    }

    Request request;
    request.Command = frame.Command;
    request.SeqNo = frame.SeqNo;
    request.Payload = frame.Payload;
    request.Line = line;
    // A busy device: this request is handled (acknowledged, answered) only after a while, so
    // its acknowledgement can reach the tool during its next attempt.
    int delay = m_faults.AnswerDelayMs;
    if (TakeFault(m_faults.LateAcks))
        delay += m_faults.LateAckMs;
    if (delay > 0) {
        // The request is copied into the lambda, so it outlives this call until the timer fires.
        QTimer::singleShot(delay, this, [this, request] { Dispatch(request); });
        return;
    }
    Dispatch(request);
}

void DeviceSimulator::Dispatch(const Request& request) {
    // Custom handlers are looked up first, so they override built-in ones for the same command.
    if (auto it = m_custom.find(request.Command); it != m_custom.end()) {
        it->second(*this, request);
        return;
    }
    if (auto it = m_builtIn.find(request.Command); it != m_builtIn.end()) {
        it->second(*this, request);
        return;
    }
    // The tool's acknowledgement of a frame the device started is not acknowledged again.
    if (request.Command != 30)
        SendAck(request.SeqNo);
}

void DeviceSimulator::AckAndReply(const Request& request, int replyCommand,
                                  const QStringList& payload) {
    // The reply goes out before the acknowledgement, and the ErrorAfterReply fault is not
    // consulted on this path.
    if (TakeFault(m_faults.ReplyBeforeAck)) {
        SendFrame(replyCommand, payload);
        SendAck(request.SeqNo);
        return;
    }
    SendAck(request.SeqNo);
    SendFrame(replyCommand, payload);
    if (TakeFault(m_faults.ErrorAfterReply))
        SendDeviceError(QStringLiteral("Error after reply"));
}

void DeviceSimulator::SendAck(quint16 requestSeqNo) {
    // A fault in DropAcks is consumed only when the device is not silent, because the silence
    // check short-circuits first.
    if (m_faults.Silent || TakeFault(m_faults.DropAcks))
        return;
    quint16 number = requestSeqNo;
    if (TakeFault(m_faults.WrongAcks)) {
        // Any other number but 0, which the tool may accept for a pre-built frame.
        number = quint16(requestSeqNo + 1);
        // A request number of 65535 plus one wraps to 0, so it is moved to 1.
        if (number == 0)
            number = 1;
    }
    Emit(AddCrcTrailer(QStringLiteral("$$30,%1,").arg(number)));
}

void DeviceSimulator::SendFrame(int command, const QStringList& payload) {
    // The frame carries the current counter, and the counter advances for the next frame.
    const quint16 seq = m_state.SeqNo++;
    QString text = QStringLiteral("$$%1,%2,").arg(command).arg(seq);
    // Every field is followed by a comma. For example, command 5 with field "X" and counter 7
    // gives "$$5,7,X," before the trailer is added.
    for (const QString& field : payload)
        text += field + QLatin1Char(',');
    Emit(AddCrcTrailer(text));
}

void DeviceSimulator::SendDebugLine(const QString& text) {
    Emit(text);
}

void DeviceSimulator::SendDeviceError(const QString& text) {
    SendFrame(5, {text});
}

void DeviceSimulator::Emit(const QString& line) {
    if (m_faults.Silent)
        return;
    QString out = line;
    // Only frames starting with "$$" can be corrupted; debug lines are sent as they are.
    if (out.startsWith(QLatin1String("$$")) && TakeFault(m_faults.CorruptCrcs))
        out = CorruptChecksum(out);
    const QByteArray bytes = ToCp1251(out) + "\r\n";
    // Sends at once only when there is no baud rate and nothing is queued. Otherwise the line is
    // queued even at baud 0, so it cannot overtake lines still waiting.
    if (m_faults.BaudRate <= 0 && m_paced.isEmpty()) {
        emit Transmit(bytes);
        return;
    }
    m_paced.append(bytes);
    if (!m_paceTimer.isActive())
        m_paceTimer.start(WireTimeMs(m_paced.first().size(), m_faults.BaudRate));
}

void DeviceSimulator::SendPacedNext() {
    if (m_paced.isEmpty())
        return;
    const QByteArray bytes = m_paced.takeFirst();
    // The timer is rearmed before the line is emitted, so a line added during a synchronous
    // Transmit handler is only appended to the queue.
    if (!m_paced.isEmpty())
        m_paceTimer.start(WireTimeMs(m_paced.first().size(), m_faults.BaudRate));
    emit Transmit(bytes);
}
