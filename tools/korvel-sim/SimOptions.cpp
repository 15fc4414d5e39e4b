/*
 * Defines the korvel-sim command line and reads it into SimProgramOptions: identity and versions
 * into DeviceState, injected faults into SimFaults, and pacing, restart delay, paths and verbosity
 * into the program fields. DeclareSimOptions must be called on the parser before it processes the
 * arguments. ReadSimOptions then applies flags, versions, integers, texts and paths in that order,
 * and returns false with a message at the first refused value, leaving earlier fields changed.
 * Options not given keep the values the structure already held, except the flags, LateAckMs and
 * the three paths, which are always assigned.
 */
#include "SimOptions.h"

#include <QCommandLineParser>

namespace {

// Past the tool's 5000 ms time-out: the acknowledgement lands in the next attempt.
constexpr int kDefaultLateAckMs = 6000;

// One integer option: its name, the field it fills and the smallest accepted value. A minimum of
// -1 admits the "-1 = always" or "none ever" form.
struct IntOption {
    const char* Name;
    int* Target;
    int Min;
};

} // namespace

void DeclareSimOptions(QCommandLineParser& parser) {
    parser.setApplicationDescription(QStringLiteral(
        "Simulates a Korvel device on a pseudo-terminal. The first line printed is the path to\n"
        "open in the service tool (COM, type the path into the port box). While it runs, lines\n"
        "typed on standard input change it; type 'help' for the list."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOptions({
        {QStringLiteral("loader"),
         QStringLiteral("Answer as the bootloader instead of the application.")},
        {QStringLiteral("fw"), QStringLiteral("Application firmware version (default 2.12)."),
         QStringLiteral("version")},
        {QStringLiteral("hw"), QStringLiteral("Hardware version (default 2.20)."),
         QStringLiteral("version")},
        {QStringLiteral("loader-fw"), QStringLiteral("Bootloader version (default 1.00)."),
         QStringLiteral("version")},
        {QStringLiteral("sg"),
         QStringLiteral("Tag the firmware version 'SG ' (1.x style) instead of 'FW: '.")},
        {QStringLiteral("version-text"),
         QStringLiteral(
             "Send this text as the version reply instead of the one built from the versions."),
         QStringLiteral("text")},
        {QStringLiteral("serial"), QStringLiteral("Serial number (default 2301000123)."),
         QStringLiteral("text")},
        {QStringLiteral("sim-id"), QStringLiteral("SIM identity (default 8935901990012345678)."),
         QStringLiteral("text")},
        {QStringLiteral("silent"), QStringLiteral("Fault: answer nothing at all.")},
        {QStringLiteral("ignore-repeated-seq"),
         QStringLiteral("Acknowledge but ignore a frame that carries the number its command came "
                        "with last time, as a unit that takes it for a resend.")},
        {QStringLiteral("no-restart"),
         QStringLiteral("Fault: take the restart request but never restart (no start notice).")},
        {QStringLiteral("drop-acks"),
         QStringLiteral("Fault: do not send the next N acknowledgements (-1 = none ever)."),
         QStringLiteral("N")},
        {QStringLiteral("wrong-acks"),
         QStringLiteral(
             "Fault: acknowledge the next N requests with a wrong number (-1 = always)."),
         QStringLiteral("N")},
        {QStringLiteral("corrupt-crc"),
         QStringLiteral("Fault: send the next N frames with a wrong checksum (-1 = always)."),
         QStringLiteral("N")},
        {QStringLiteral("reply-first"),
         QStringLiteral(
             "Fault: send the next N replies before their acknowledgement (-1 = always)."),
         QStringLiteral("N")},
        {QStringLiteral("error-after-reply"),
         QStringLiteral("Fault: follow the next N replies by an error report (-1 = always)."),
         QStringLiteral("N")},
        {QStringLiteral("disconnect-after"),
         QStringLiteral(
             "Fault: answer N frames, then drop the link when the next one arrives and exit."),
         QStringLiteral("N")},
        {QStringLiteral("answer-delay"),
         QStringLiteral("Fault: handle every request this many milliseconds after it arrived."),
         QStringLiteral("ms")},
        {QStringLiteral("late-acks"),
         QStringLiteral("Fault: handle the next N requests late, by --late-ack-ms more (-1 = "
                        "always), so their acknowledgement arrives during the next attempt."),
         QStringLiteral("N")},
        {QStringLiteral("late-ack-ms"),
         QStringLiteral("How late --late-acks requests are handled (default 6000 ms)."),
         QStringLiteral("ms")},
        {QStringLiteral("baud"),
         QStringLiteral("Pace the output at this baud rate, 10 bits per byte (default 115200, 0 = "
                        "no pacing)."),
         QStringLiteral("rate")},
        {QStringLiteral("restart-delay"),
         QStringLiteral(
             "Milliseconds from a restart request to 'System is started!' (default 1000)."),
         QStringLiteral("ms")},
        {QStringLiteral("link"),
         QStringLiteral("Also make a symbolic link to the pseudo-terminal, e.g. /tmp/korvel0."),
         QStringLiteral("path")},
        {QStringLiteral("usb-socket"),
         QStringLiteral("Be a USB unit instead of a pseudo-terminal: listen on DIR/<serial>.sock, "
                        "where programs started with LD_PRELOAD=libkorvel-hidsim.so and "
                        "KORVEL_HIDSIM_DIR=DIR find it. The first line printed is the socket's "
                        "path. 'unplug' and 'plug' on standard input, or kill -USR1, unplug it "
                        "and plug it in again."),
         QStringLiteral("dir")},
        {QStringLiteral("status-script"),
         QStringLiteral(
             "Change the status on a schedule. Each line of FILE: '<seconds> in1=0 in2=1 "
             "out1=1 out2=0 signal=55 supply=12.3 battery=4.1' (any of the keys; 1 = input "
             "active / output on); the values hold until a later line. Seconds count from the "
             "start and may have decimals; '#' starts a comment."),
         QStringLiteral("file")},
        {QStringLiteral("verbose"), QStringLiteral("Print every received line on standard error.")},
    });
}

bool ReadSimOptions(const QCommandLineParser& parser, SimProgramOptions* options, QString* error) {
    DeviceState& s = options->State;
    SimFaults& f = options->Faults;
    // Flags are set from presence alone, so each overwrites any earlier value of its field, in
    // either direction.
    s.Bootloader = parser.isSet(QStringLiteral("loader"));
    s.UseSgTag = parser.isSet(QStringLiteral("sg"));
    f.Silent = parser.isSet(QStringLiteral("silent"));
    f.IgnoreRepeatedSeq = parser.isSet(QStringLiteral("ignore-repeated-seq"));
    f.IgnoreRestart = parser.isSet(QStringLiteral("no-restart"));
    options->Verbose = parser.isSet(QStringLiteral("verbose"));
    // LateAckMs is set to its default before the integer table, so a given --late-ack-ms still
    // overrides it.
    f.LateAckMs = kDefaultLateAckMs;

    const struct {
        const char* Name;
        int* Target;
    } versions[] = {{"fw", &s.FwVersion}, {"hw", &s.HwVersion}, {"loader-fw", &s.LoaderVersion}};
    for (const auto& v : versions) {
        const QString name = QLatin1String(v.Name);
        if (!parser.isSet(name))
            continue;
        // A version is refused when ParseSimVersion fails or its result is above 999.
        if (!ParseSimVersion(parser.value(name), v.Target) || *v.Target > 999) {
            *error = QStringLiteral("--%1 wants a version such as 2.12, not '%2'")
                         .arg(name, parser.value(name));
            return false;
        }
    }

    // Counted faults accept -1. Delays, rates and the disconnect count accept 0 and up. Unlike the
    // table in the firmware options, the value is stored only after it passes.
    const IntOption ints[] = {
        {"drop-acks", &f.DropAcks, -1},
        {"wrong-acks", &f.WrongAcks, -1},
        {"corrupt-crc", &f.CorruptCrcs, -1},
        {"reply-first", &f.ReplyBeforeAck, -1},
        {"error-after-reply", &f.ErrorAfterReply, -1},
        {"disconnect-after", &f.DisconnectAfterFrames, 0},
        {"answer-delay", &f.AnswerDelayMs, 0},
        {"late-acks", &f.LateAcks, -1},
        {"late-ack-ms", &f.LateAckMs, 0},
        {"baud", &options->BaudRate, 0},
        {"restart-delay", &options->RestartMs, 0},
    };
    for (const IntOption& o : ints) {
        const QString name = QLatin1String(o.Name);
        if (!parser.isSet(name))
            continue;
        bool ok = false;
        const int value = parser.value(name).toInt(&ok);
        // toInt fails on non-numbers and on values beyond int, and the message repeats the raw
        // text.
        if (!ok || value < o.Min) {
            *error = QStringLiteral("--%1 wants a whole number of at least %2, not '%3'")
                         .arg(name)
                         .arg(o.Min)
                         .arg(parser.value(name));
            return false;
        }
        *o.Target = value;
    }

    // Text fields travel as one frame field each: a "," would split them.
    const struct {
        const char* Name;
        QString* Target;
    } texts[] = {{"serial", &s.SerialNumber},
                 {"sim-id", &s.SimId},
                 {"version-text", &s.VersionTextOverride}};
    for (const auto& t : texts) {
        const QString name = QLatin1String(t.Name);
        if (!parser.isSet(name))
            continue;
        const QString value = parser.value(name);
        // A "*" would be taken for the start of the checksum trailer, which the device reader
        // allows only once per line, and a line break would end the line.
        if (value.contains(QLatin1Char('*')) || value.contains(QLatin1Char('\r')) ||
            value.contains(QLatin1Char('\n'))) {
            *error = QStringLiteral("--%1 must not contain '*' or line breaks").arg(name);
            return false;
        }
        *t.Target = value;
    }
    // All three paths are assigned whether given or not, so an absent option gives an empty path.
    options->LinkPath = parser.value(QStringLiteral("link"));
    options->StatusScriptPath = parser.value(QStringLiteral("status-script"));
    options->UsbSocketFolder = parser.value(QStringLiteral("usb-socket"));
    // The socket is named DIR/<serial>.sock, so the serial must be a non-empty file name without
    // "/". An empty folder, as in "--usb-socket=", is refused, and so is --link together with a
    // USB unit.
    if (parser.isSet(QStringLiteral("usb-socket"))) {
        // The serial number names the socket, where the hidapi stand-in reads it back.
        if (s.SerialNumber.isEmpty() || s.SerialNumber.contains(QLatin1Char('/'))) {
            *error = QStringLiteral("--usb-socket wants a serial number without '/'");
            return false;
        }
        if (options->UsbSocketFolder.isEmpty() || !options->LinkPath.isEmpty()) {
            *error = QStringLiteral("--usb-socket wants a folder, and no --link");
            return false;
        }
    }
    return true;
}
