// The messages a Korvel device answers: identity, single settings, authorized numbers,
// inputs/outputs/status, restart and factory reset.

#include "DeviceSimulator.h"
#include "SimFrameReader.h"

#include <QElapsedTimer>

namespace {

using Request = DeviceSimulator::Request;

// The shortest accepted gap between two restart requests, measured from the start of the last
// accepted one.
constexpr qint64 kRestartGuardMs = 1000;

// Replies 100, 261 and 264 carry text, so writes to them skip the numeric check.
bool IsTextSetting(int reply) {
    return reply == 100 || reply == 261 || reply == 264;
}

// Reads count plain decimal fields starting at index from. It is false when there are too few
// fields or when any field fails ReadSimNumber, and out may then be partly filled. Fields past
// from+count are ignored.
bool ReadInts(const QStringList& fields, qsizetype from, qsizetype count, QVector<int>* out) {
    if (fields.size() < from + count)
        return false;
    out->clear();
    for (qsizetype i = from; i < from + count; ++i) {
        qint32 v = 0;
        if (!ReadSimNumber(fields.at(i), &v))
            return false;
        out->append(v);
    }
    return true;
}

// Field order of a main-row reply: the number first, then the five codes. The write handler reads
// the codes back in the same order from field 1.
QStringList MainRowFields(const SimNumberRow& row) {
    return {row.Number,
            QString::number(row.IncomingCall),
            QString::number(row.ActionIn1),
            QString::number(row.ActionIn2),
            QString::number(row.SmsOut1),
            QString::number(row.SmsOut2)};
}

} // namespace

// Each call fills m_builtIn keyed by command number. A later call that registers the same number
// replaces the earlier handler.
void DeviceSimulator::RegisterBuiltIns() {
    RegisterIdentity();
    RegisterSettings();
    RegisterNumbers();
    RegisterInOuts();
    RegisterDeviceOperations();
    RegisterFirmware();
}

void DeviceSimulator::RegisterIdentity() {
    m_builtIn[91] = [](DeviceSimulator& sim, const Request& r) {
        sim.AckAndReply(r, 90, sim.State().VersionFields());
    };
    // The loader knows only its version.
    m_builtIn[95] = [](DeviceSimulator& sim, const Request& r) {
        if (sim.State().Bootloader)
            sim.SendAck(r.SeqNo);
        else
            sim.AckAndReply(r, 94, {sim.State().SerialNumber});
    };
    m_builtIn[97] = [](DeviceSimulator& sim, const Request& r) {
        if (sim.State().Bootloader)
            sim.SendAck(r.SeqNo);
        else
            sim.AckAndReply(r, 96, {sim.State().SimId});
    };
}

// A setting with reply code R is read by command R+1 and written by R+2. A write is always
// acknowledged first. The value is kept only when the version supports the setting, the payload
// has at least Fields fields and, for numeric settings, those fields are plain decimals; extra
// fields are dropped.
void DeviceSimulator::RegisterSettings() {
    for (const SimSetting& setting : SimSettings()) {
        const int reply = setting.Reply;
        const int fields = setting.Fields;
        // A setting the configured version lacks is acknowledged but neither answered nor kept.
        m_builtIn[reply + 1] = [reply](DeviceSimulator& sim, const Request& r) {
            if (sim.State().SupportsSetting(reply))
                sim.AckAndReply(r, reply, sim.State().Settings.value(reply));
            else
                sim.SendAck(r.SeqNo);
        };
        m_builtIn[reply + 2] = [reply, fields](DeviceSimulator& sim, const Request& r) {
            sim.SendAck(r.SeqNo);
            if (!sim.State().SupportsSetting(reply) || r.Payload.size() < fields)
                return;
            QVector<int> ignored;
            if (!IsTextSetting(reply) && !ReadInts(r.Payload, 0, fields, &ignored))
                return;
            sim.State().Settings[reply] = r.Payload.mid(0, fields);
        };
    }
}

void DeviceSimulator::RegisterNumbers() {
    for (int id = 1; id <= DeviceState::kMainNumberRows; ++id) {
        // Main rows use reply codes 138, 141, 144 and so on, read by reply+1 and written by
        // reply+2. Example: id 2 gives reply 141, read 142, write 143.
        const int reply = 138 + 3 * (id - 1);
        m_builtIn[reply + 1] = [id, reply](DeviceSimulator& sim, const Request& r) {
            if (sim.State().Bootloader)
                sim.SendAck(r.SeqNo);
            else
                sim.AckAndReply(r, reply, MainRowFields(*sim.State().Row(id)));
        };
        // The write payload is the number followed by five codes in fields 1..5. In the loader, or
        // with bad code fields, the row stays as it was but the frame is still acknowledged.
        m_builtIn[reply + 2] = [id](DeviceSimulator& sim, const Request& r) {
            sim.SendAck(r.SeqNo);
            QVector<int> v;
            if (sim.State().Bootloader || !ReadInts(r.Payload, 1, 5, &v))
                return;
            SimNumberRow& row = *sim.State().Row(id);
            row.Number = r.Payload.at(0);
            row.IncomingCall = v[0];
            row.ActionIn1 = v[1];
            row.ActionIn2 = v[2];
            row.SmsOut1 = v[3];
            row.SmsOut2 = v[4];
        };
    }
    // Rows 6..500 are addressed by their index 1..495.
    auto extendedIndex = [](const DeviceSimulator& sim, int index) {
        return sim.State().SupportsExtendedNumbers() && index >= 1 &&
               index <= DeviceState::kNumberRows - DeviceState::kMainNumberRows;
    };
    // Field 0 is the index. Reply 153 carries the number, the incoming-call code and the index
    // echoed back. A bad or unsupported index gets only an acknowledgement.
    m_builtIn[154] = [extendedIndex](DeviceSimulator& sim, const Request& r) {
        QVector<int> v;
        if (!ReadInts(r.Payload, 0, 1, &v) || !extendedIndex(sim, v[0])) {
            sim.SendAck(r.SeqNo);
            return;
        }
        const SimNumberRow& row = *sim.State().Row(v[0] + DeviceState::kMainNumberRows);
        sim.AckAndReply(r, 153,
                        {row.Number, QString::number(row.IncomingCall), QString::number(v[0])});
    };
    // Fields are the number, the incoming-call code and the index. The row is reset to defaults
    // first, so codes from an earlier main-row write do not survive.
    m_builtIn[155] = [extendedIndex](DeviceSimulator& sim, const Request& r) {
        sim.SendAck(r.SeqNo);
        QVector<int> v;
        if (!ReadInts(r.Payload, 1, 2, &v) || !extendedIndex(sim, v[1]))
            return;
        SimNumberRow& row = *sim.State().Row(v[1] + DeviceState::kMainNumberRows);
        row = SimNumberRow();
        row.Number = r.Payload.at(0);
        row.IncomingCall = v[0];
    };
}

void DeviceSimulator::RegisterInOuts() {
    m_builtIn[41] = [](DeviceSimulator& sim, const Request& r) {
        const DeviceState& s = sim.State();
        if (s.Bootloader) {
            sim.SendAck(r.SeqNo);
            return;
        }
        sim.AckAndReply(r, 40,
                        {QString::number(s.Inputs), QString::number(s.Outputs),
                         QString::number(s.SignalLevel), QString::number(s.SupplyVoltage, 'f', 2),
                         QString::number(s.BatteryVoltage, 'f', 2)});
    };
    // A clear bit is an output that is on: SET clears it, RESTORE sets it.
    struct Switch {
        int Command;
        int Bit;
        bool On;
    };
    // Commands 393 and 399 switch output 1 and output 2 on by clearing their bit. Commands 396 and
    // 402 switch them off by setting it.
    const Switch switches[] = {{393, 1, true}, {396, 1, false}, {399, 2, true}, {402, 2, false}};
    for (const Switch& sw : switches) {
        m_builtIn[sw.Command] = [sw](DeviceSimulator& sim, const Request& r) {
            sim.SendAck(r.SeqNo);
            if (sim.State().Bootloader)
                return;
            if (sw.On)
                sim.State().Outputs &= ~sw.Bit;
            else
                sim.State().Outputs |= sw.Bit;
        };
    }
}

void DeviceSimulator::RegisterDeviceOperations() {
    // A restarting device does not acknowledge; it starts again after a while. A second
    // restart request within a second of the first does not start it twice.
    m_builtIn[52] = [](DeviceSimulator& sim, const Request&) {
        if (sim.m_faults.IgnoreRestart || sim.m_restarting ||
            (sim.m_lastRestart.isValid() && sim.m_lastRestart.elapsed() < kRestartGuardMs))
            return;
        sim.m_lastRestart.start();
        sim.m_restarting = true;
        sim.m_rxBuffer.clear();
        QTimer::singleShot(sim.m_timing.RestartMs, &sim, [&sim] {
            sim.m_restarting = false;
            sim.Start();
        });
    };
    // The request is acknowledged first and the settings are reset at once. Only the debug notice
    // waits FactoryResetMs, and the loader ignores the request apart from acknowledging it.
    m_builtIn[62] = [](DeviceSimulator& sim, const Request& r) {
        sim.SendAck(r.SeqNo);
        if (sim.State().Bootloader)
            return;
        sim.State().RestoreFactorySettings();
        QTimer::singleShot(sim.m_timing.FactoryResetMs, &sim, [&sim] {
            sim.SendDebugLine(QStringLiteral("Resetting device to the factory state."));
        });
    };
}
