// The firmware update as a device takes it: 63 announces the image (all zeros: restart into
// the loader), the device asks for chunks with 66, takes each 65 (checked, un-scrambled with
// the key), and checks the whole image against the announced size and checksum. 67 cancels.

#include "DeviceSimulator.h"

#include "protocol/Frame.h"

#include <QSaveFile>

#include <algorithm>

namespace {

using Request = DeviceSimulator::Request;

// The firmware-update command numbers used in the frames, plus the largest chunk size an update
// start is accepted with.
constexpr int kStart = 63;
constexpr int kChunk = 65;
constexpr int kChunkRequest = 66;
constexpr int kCancel = 67;
constexpr int kAcknowledge = 30;
constexpr int kMaxChunkSize = 2048;

// False when the field is missing or is not a decimal number.
bool ReadInt(const QStringList& fields, qsizetype index, qint32* value) {
    return index < fields.size() && ParseDecimal(fields.at(index), value);
}

// Two hexadecimal digits per byte, nothing else.
bool DecodeHex(const QString& text, QByteArray* out) {
    // Every character is checked first because QByteArray::fromHex silently skips invalid
    // characters. An empty text decodes to an empty array.
    if (text.size() % 2 != 0)
        return false;
    for (QChar c : text) {
        const bool hex = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                         (c >= QLatin1Char('A') && c <= QLatin1Char('F')) ||
                         (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
        if (!hex)
            return false;
    }
    *out = QByteArray::fromHex(text.toLatin1());
    return true;
}

} // namespace

// Single-shot, so each chunk request arms exactly one timeout.
SimFirmware::SimFirmware() {
    m_repeat.setSingleShot(true);
}

void DeviceSimulator::RegisterFirmware() {
    // If no chunk arrives in time, the same kind of request goes out again. With RequestRepeats 2,
    // the first two timeouts resend and the third abandons the update. Timeouts during a restart
    // are ignored.
    connect(&m_firmware.m_repeat, &QTimer::timeout, this, [this] {
        SimFirmware& fw = m_firmware;
        if (!fw.Active || m_restarting)
            return;
        if (fw.m_repeatsLeft-- <= 0) {
            fw.Active = false;
            fw.Problems << QStringLiteral("no chunk arrived");
            return;
        }
        RequestNextChunk();
    });

    // All five integers must be present. Otherwise the start is only acknowledged and no state
    // changes.
    m_builtIn[kStart] = [](DeviceSimulator& sim, const Request& r) {
        SimFirmware& fw = sim.m_firmware;
        qint32 v[5] = {};
        for (int i = 0; i < 5; ++i) {
            if (!ReadInt(r.Payload, i, &v[i])) {
                sim.SendAck(r.SeqNo);
                return;
            }
        }
        const auto [version, count, chunkSize, size, checksum] = v;
        // chunkSize plays no part in the all-zero restart request.
        if (version == 0 && count == 0 && size == 0 && checksum == 0) {
            // Restart into the loader; a loader already running just acknowledges.
            sim.SendAck(r.SeqNo);
            if (!sim.m_state.Bootloader) {
                ++fw.LoaderRestarts;
                sim.RestartDevice(true, fw.GoneAfterMs, fw.LoaderRestartMs);
            }
            return;
        }
        // Stops the repeat timer of any update still in progress.
        fw.m_repeat.stop();
        // The count must equal the size divided by the chunk size, rounded up. For example size
        // 5000 with chunk 2048 gives (5000 + 2047) / 2048 = 3. The sum is done in 64 bits so it
        // cannot overflow.
        const bool sane = chunkSize > 0 && chunkSize <= kMaxChunkSize && size > 0 &&
                          checksum >= 0 && checksum <= 0xFFFF &&
                          count == (qint64(size) + chunkSize - 1) / chunkSize;
        // The refused start is acknowledged first and the cancel follows.
        if (!sane) {
            fw.Active = false;
            fw.Problems << QStringLiteral("update start does not add up");
            sim.SendAck(r.SeqNo);
            sim.SendFrame(kCancel, {});
            ++fw.Cancels;
            return;
        }
        fw.Active = true;
        fw.AnnouncedVersion = version;
        fw.ChunkCount = count;
        fw.ChunkSize = chunkSize;
        fw.ImageSize = size;
        fw.Checksum = quint16(checksum);
        // The image buffer is zero-filled to the announced size. m_got records which chunks are
        // in.
        fw.m_received = QByteArray(size, '\0');
        fw.m_got = QVector<bool>(count, false);
        fw.m_scriptIndex = 0;
        fw.m_requestsSent = 0;
        fw.m_repeatsLeft = fw.RequestRepeats;
        fw.m_swallowChunkAcks = false;
        sim.SendAck(r.SeqNo);
        sim.RequestNextChunk();
    };

    m_builtIn[kChunk] = [](DeviceSimulator& sim, const Request& r) { sim.ReceiveChunk(r); };

    // The tool acknowledges each chunk request; that acknowledgement is not answered.
    m_builtIn[kAcknowledge] = [](DeviceSimulator& sim, const Request& r) {
        // Only the acknowledgement carrying the last request's number is counted. Others are
        // ignored, and none of them is answered.
        if (sim.m_firmware.Active && r.SeqNo == sim.m_firmware.m_lastRequestSeq)
            ++sim.m_firmware.RequestAcks;
    };
}

// Scripted numbers in RequestOrder go first, exactly as listed. After that the lowest missing
// chunk is requested, for example m_got {true, false, false} requests 2. Nothing is sent once
// every chunk is in.
void DeviceSimulator::RequestNextChunk() {
    SimFirmware& fw = m_firmware;
    int next = 0;
    if (fw.m_scriptIndex < fw.RequestOrder.size()) {
        next = fw.RequestOrder.at(fw.m_scriptIndex++);
    } else {
        const qsizetype missing = fw.m_got.indexOf(false);
        if (missing < 0)
            return;
        next = int(missing) + 1;
    }
    // The chunk-acknowledgement handler compares incoming acknowledgements against this number.
    fw.m_lastRequestSeq = m_state.SeqNo;
    fw.Requested << next;
    // Corrupts one frame's checksum when the request count reaches LoseRequest (counting from 1),
    // but only if no checksum fault is already pending.
    if (++fw.m_requestsSent == fw.LoseRequest && m_faults.CorruptCrcs == 0)
        m_faults.CorruptCrcs = 1;
    SendFrame(kChunkRequest, {QString::number(next)});
    // Arms the timeout that repeats this request.
    fw.m_repeat.start(fw.RequestRepeatMs);
}

void DeviceSimulator::ReceiveChunk(const Request& r) {
    SimFirmware& fw = m_firmware;
    qint32 p = 0;
    QByteArray bytes;
    const bool parsed =
        ReadInt(r.Payload, 0, &p) && r.Payload.size() >= 2 && DecodeHex(r.Payload.at(1), &bytes);
    // Outside an update a chunk is only acknowledged, unless DropLastAck has already swallowed the
    // last acknowledgement. In that case repeats of the last chunk go unanswered too.
    if (!fw.Active) {
        if (!fw.m_swallowChunkAcks)
            SendAck(r.SeqNo);
        return;
    }
    // An arrival restores the full repeat budget for the next request.
    fw.m_repeat.stop();
    fw.m_repeatsLeft = fw.RequestRepeats;
    // Recorded even when the chunk is refused below.
    if (parsed)
        fw.ChunksArrived << p;

    const auto cancel = [&](const QString& why) {
        // The cancel goes out before the acknowledgement of the chunk it refuses.
        if (!why.isEmpty())
            fw.Problems << why;
        fw.Active = false;
        ++fw.Cancels;
        SendFrame(kCancel, {});
        SendAck(r.SeqNo);
    };
    if (!parsed) {
        cancel(QStringLiteral("chunk frame cannot be read"));
        return;
    }
    if (p < 1 || p > fw.ChunkCount) {
        cancel(QStringLiteral("chunk %1 is not one of 1..%2").arg(p).arg(fw.ChunkCount));
        return;
    }
    // Example with 5000 bytes in chunks of 2048: chunk 3 starts at 4096 and must hold min(2048,
    // 904) = 904 bytes.
    const qint64 offset = qint64(p - 1) * fw.ChunkSize;
    const qint64 expected = qMin<qint64>(fw.ChunkSize, fw.ImageSize - offset);
    if (bytes.size() != expected) {
        cancel(
            QStringLiteral("chunk %1 has %2 bytes, not %3").arg(p).arg(bytes.size()).arg(expected));
        return;
    }
    // One shot: the setting clears itself. The empty reason adds no problem entry.
    if (fw.CancelAtChunk == p) {
        fw.CancelAtChunk = 0;
        cancel(QString());
        return;
    }
    fw.Key.UnscrambleChunks(bytes, fw.ChunkSize);
    // Chunks may arrive in any order. A repeated chunk overwrites its slot with the same position.
    std::copy(bytes.cbegin(), bytes.cend(), fw.m_received.begin() + offset);
    fw.m_got[p - 1] = true;
    // Acknowledging the final chunk is what DropLastAck suppresses.
    const bool last = !fw.m_got.contains(false);
    if (last && fw.DropLastAck)
        fw.m_swallowChunkAcks = true;
    else
        SendAck(r.SeqNo);

    if (fw.m_got.contains(false)) {
        RequestNextChunk();
        return;
    }
    fw.Active = false;
    // CRC-16 over the whole assembled image, compared with the announced checksum.
    if (CalcCrc16(fw.m_received) != fw.Checksum) {
        fw.Problems << QStringLiteral("image checksum differs from the announced one");
        ++fw.Cancels;
        SendFrame(kCancel, {});
        return;
    }
    fw.InstalledImage = fw.m_received;
    if (!fw.ImageOutputPath.isEmpty()) {
        // QSaveFile replaces the file only on commit. A write failure is recorded as a problem but
        // does not stop the install.
        QSaveFile out(fw.ImageOutputPath);
        if (!out.open(QIODevice::WriteOnly) || out.write(fw.InstalledImage) != fw.ImageSize ||
            !out.commit())
            fw.Problems << QStringLiteral("cannot write %1").arg(fw.ImageOutputPath);
    }
    // The new application starts.
    m_state.FwVersion = fw.AnnouncedVersion;
    // Restarts into the application, coming back after the normal restart time.
    RestartDevice(false, fw.GoneAfterMs, m_timing.RestartMs);
}

// Marks the device as restarting, which stops the repeat timer from acting, and discards partly
// received input. WentAway fires after goneAfterMs. CameBack fires at the later of the two delays,
// so it never comes before WentAway. Only an application restart sends the start-up lines again.
void DeviceSimulator::RestartDevice(bool intoLoader, int goneAfterMs, int backAfterMs) {
    m_restarting = true;
    m_rxBuffer.clear();
    QTimer::singleShot(goneAfterMs, this, [this] { emit WentAway(); });
    QTimer::singleShot(qMax(goneAfterMs, backAfterMs), this, [this, intoLoader] {
        m_restarting = false;
        m_state.Bootloader = intoLoader;
        emit CameBack();
        if (!intoLoader)
            Start();
    });
}
