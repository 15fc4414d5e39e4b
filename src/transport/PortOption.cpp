#include "transport/PortOption.h"

PortOption ParsePortOption(const QString& value) {
    const QString wanted = value.trimmed();
    PortOption option;
    if (wanted.isEmpty())
        return option;
    if (wanted.compare(QLatin1String("auto"), Qt::CaseInsensitive) == 0) {
        option.What = PortOption::Auto;
    } else if (wanted.compare(QLatin1String("usb"), Qt::CaseInsensitive) == 0) {
        option.What = PortOption::Usb;
    } else {
        option.What = PortOption::Serial;
        option.Path = wanted;
    }
    return option;
}
