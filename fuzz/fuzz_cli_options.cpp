// Feeds arbitrary command lines to korvel-cli's option parser: the arguments are the input cut
// at every NUL byte, decoded as the program's own arguments are. Every line is taken or
// refused with a message, and what is taken stays within the options' ranges; the ports it
// names are read as the connection reads them.

#include "CliOptions.h"
#include "resources/StringTable.h"
#include "transport/PortOption.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // --lang switches the language for the whole program; each input starts from English.
    SetUiLanguage(LangEnglish);
    QStringList arguments;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const QByteArray& part : bytes.split('\0'))
        arguments.append(QString::fromLocal8Bit(part));
    CliOptions options;
    QString error;
    const bool ok = ParseCliArguments(arguments, &options, &error);
    if (ok != error.isEmpty())
        __builtin_trap();
    if (options.Language < -1 || options.Language > 1)
        __builtin_trap();
    if (options.IntervalSeconds != 0 &&
        (options.IntervalSeconds < 1 || options.IntervalSeconds > 60))
        __builtin_trap();
    // The port as --port (and each of --ports) names it: one USB unit is named by a path or
    // a serial number, never both, and only USB names carry a serial number.
    for (const QString& port : QStringList{options.Port} + options.Ports) {
        const PortOption p = ParsePortOption(port);
        if (!p.UsbSerial.isEmpty() && (p.What != PortOption::Usb || !p.Path.isEmpty()))
            __builtin_trap();
    }
    if (options.Jobs < 0 || options.Jobs > 64)
        __builtin_trap();
    if (ok) {
        QString checked;
        if (CheckCommandOptions(options, &checked) != checked.isEmpty())
            __builtin_trap();
    }
    return 0;
}
