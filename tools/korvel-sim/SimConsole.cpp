/*
 * Applies one typed command line to the running simulator. The line is split into a command word
 * and an argument, and each command changes the DeviceState, the SimFaults, the firmware update
 * state or the active port, then returns a short answer. The checks run in a fixed order. Any line
 * that matches nothing, whether an unknown word or a missing, non-numeric or out-of-range
 * argument, falls through to the usage text. The integer settings share one table that gives each
 * target and its smallest allowed value.
 */
#include "SimConsole.h"

#include "DeviceSimulator.h"
#include "PtyPort.h"
#include "UsbSocketPort.h"

#include <QStringList>

QString SimConsole::Usage() {
    return QStringLiteral(
        "Commands:\n"
        "  error TEXT            send a device error report (command 5)\n"
        "  debug TEXT            send a plain debug line\n"
        "  start                 send the start-up lines (SN# and System is started!)\n"
        "  silent on|off         answer nothing / answer again\n"
        "  drop-acks N           drop the next N acknowledgements (-1 = all)\n"
        "  wrong-acks N          acknowledge the next N requests with a wrong number\n"
        "  corrupt-crc N         send the next N frames with a wrong checksum\n"
        "  reply-first N         send the next N replies before their acknowledgement\n"
        "  error-after-reply N   follow the next N replies by an error report\n"
        "  disconnect-after N    drop the link when frame N+1 arrives\n"
        "  answer-delay MS       handle every request MS milliseconds after it arrived\n"
        "  late-acks N           handle the next N requests late (-1 = all)\n"
        "  late-ack-ms MS        how late those are handled\n"
        "  baud N                pace the output at N baud (0 = no pacing)\n"
        "  unplug | plug         USB: leave the bus / come back (kill -USR1 toggles)\n"
        "  inputs N | outputs N  status fields (bit clear = active / on)\n"
        "  signal N | supply V | battery V\n"
        "  cancel-at N           cancel the firmware update (67) when chunk N arrives\n"
        "  firmware              show the firmware update's state\n"
        "  state                 show the live state and faults\n"
        "  help                  this list");
}

QString SimConsole::Execute(const QString& line) {
    const QString trimmed = line.trimmed();
    // The split is at the first space and the argument is trimmed again. For example "drop-acks
    // 3" gives the command "drop-acks" and the argument "3".
    const qsizetype space = trimmed.indexOf(QLatin1Char(' '));
    const QString command = space < 0 ? trimmed : trimmed.left(space);
    const QString argument = space < 0 ? QString() : trimmed.mid(space + 1).trimmed();
    DeviceState& s = m_sim.State();
    SimFaults& f = m_sim.Faults();
    bool ok = false;
    // Parsed once and used by every integer command. ok is false for an empty or non-numeric
    // argument such as "12x".
    const int number = argument.toInt(&ok);

    // A blank line gets an empty answer, not the usage text.
    if (command.isEmpty())
        return QString();
    // "error" or "debug" without text falls through to the usage text.
    if (command == QLatin1String("error") && !argument.isEmpty()) {
        m_sim.SendDeviceError(argument);
        return QStringLiteral("sent");
    }
    if (command == QLatin1String("debug") && !argument.isEmpty()) {
        m_sim.SendDebugLine(argument);
        return QStringLiteral("sent");
    }
    if (command == QLatin1String("start")) {
        m_sim.Start();
        return QStringLiteral("sent");
    }
    // Any argument other than "on" or "off" falls through to the usage text.
    if (command == QLatin1String("silent") &&
        (argument == QLatin1String("on") || argument == QLatin1String("off"))) {
        f.Silent = argument == QLatin1String("on");
        return QStringLiteral("silent %1").arg(argument);
    }
    // Slot %12 shows the baud rate when a pty is in use, and the USB plug state otherwise.
    if (command == QLatin1String("state")) {
        return QStringLiteral(
                   "inputs %1 outputs %2 signal %3 supply %4 battery %5 | silent %6 "
                   "drop-acks %7 wrong-acks %8 corrupt-crc %9 reply-first %10 "
                   "disconnect-after %11 %12 answer-delay %13 late-acks %14 late-ack-ms %15")
            .arg(s.Inputs)
            .arg(s.Outputs)
            .arg(s.SignalLevel)
            .arg(s.SupplyVoltage, 0, 'f', 2)
            .arg(s.BatteryVoltage, 0, 'f', 2)
            .arg(f.Silent ? QStringLiteral("on") : QStringLiteral("off"))
            .arg(f.DropAcks)
            .arg(f.WrongAcks)
            .arg(f.CorruptCrcs)
            .arg(f.ReplyBeforeAck)
            .arg(f.DisconnectAfterFrames)
            .arg(m_port               ? QStringLiteral("baud %1").arg(m_port->BaudRate())
                 : m_usb->IsPlugged() ? QStringLiteral("usb plugged")
                                      : QStringLiteral("usb unplugged"))
            .arg(f.AnswerDelayMs)
            .arg(f.LateAcks)
            .arg(f.LateAckMs);
    }
    // The arrived and requested counts include repeats, because the simulator appends to both
    // lists on every occurrence.
    if (command == QLatin1String("firmware")) {
        const SimFirmware& fw = m_sim.Firmware();
        return QStringLiteral("%1 | version %2, %3 chunks of %4, %5 bytes | received %6 chunks, "
                              "requested %7, installed %8 bytes | %9")
            .arg(s.Bootloader ? QStringLiteral("loader") : QStringLiteral("application"))
            .arg(FormatSimVersion(fw.AnnouncedVersion))
            .arg(fw.ChunkCount)
            .arg(fw.ChunkSize)
            .arg(fw.ImageSize)
            .arg(fw.ChunksArrived.size())
            .arg(fw.Requested.size())
            .arg(fw.InstalledImage.size())
            .arg(fw.Problems.isEmpty() ? QStringLiteral("no problems")
                                       : fw.Problems.join(QStringLiteral("; ")));
    }
    if (command == QLatin1String("supply") || command == QLatin1String("battery")) {
        const double volts = argument.toDouble(&ok);
        // An invalid or out-of-range voltage matches no counter below, so the answer is the usage
        // text.
        if (ok && volts >= 0 && volts < 1000) {
            (command == QLatin1String("supply") ? s.SupplyVoltage : s.BatteryVoltage) = volts;
            return QStringLiteral("%1 %2").arg(command).arg(volts, 0, 'f', 2);
        }
    }
    // Min -1 admits the "every occurrence" value -1 but rejects -2 and below. Min 0 rejects every
    // negative value.
    struct Counter {
        const char* Name;
        int* Target;
        int Min;
    };
    // cancel-at writes the firmware's CancelAtChunk, where 0 turns it off because chunk numbers
    // start at 1.
    const Counter counters[] = {
        {"drop-acks", &f.DropAcks, -1},
        {"wrong-acks", &f.WrongAcks, -1},
        {"corrupt-crc", &f.CorruptCrcs, -1},
        {"reply-first", &f.ReplyBeforeAck, -1},
        {"error-after-reply", &f.ErrorAfterReply, -1},
        {"disconnect-after", &f.DisconnectAfterFrames, -1},
        {"answer-delay", &f.AnswerDelayMs, 0},
        {"late-acks", &f.LateAcks, -1},
        {"late-ack-ms", &f.LateAckMs, 0},
        {"inputs", &s.Inputs, 0},
        {"outputs", &s.Outputs, 0},
        {"signal", &s.SignalLevel, 0},
        {"cancel-at", &m_sim.Firmware().CancelAtChunk, 0},
    };
    for (const Counter& c : counters) {
        // Example: "inputs 2" sets Inputs to 2. Bit 0 is clear, so In 1 reads active, and bit 1 is
        // set, so In 2 reads inactive.
        if (command == QLatin1String(c.Name) && ok && number >= c.Min) {
            *c.Target = number;
            return QStringLiteral("%1 %2").arg(command).arg(number);
        }
    }
    // Only a pty has a baud rate, so in USB mode "baud" falls through to the usage text.
    if (command == QLatin1String("baud") && ok && number >= 0 && m_port) {
        m_port->SetBaudRate(number);
        return QStringLiteral("baud %1").arg(number);
    }
    // unplug and plug exist only in USB mode.
    if (command == QLatin1String("unplug") && m_usb) {
        m_usb->Unplug();
        return QStringLiteral("unplugged");
    }
    if (command == QLatin1String("plug") && m_usb) {
        QString error;
        // When replugging fails, its error text is the answer.
        return m_usb->Replug(&error) ? QStringLiteral("plugged") : error;
    }
    return Usage();
}
