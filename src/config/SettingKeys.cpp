#include "config/SettingKeys.h"

QString SettingKey(Setting s) {
    switch (s) {
    case Setting::DeviceName:
        return QStringLiteral("deviceName");
    case Setting::CallDuration:
        return QStringLiteral("callDuration");
    case Setting::CallRetries:
        return QStringLiteral("callRetries");
    case Setting::AutomaticReport:
        return QStringLiteral("automaticReport");
    case Setting::DialingMode:
        return QStringLiteral("dialingMode");
    case Setting::PowerSupplyNotification:
        return QStringLiteral("powerSupplyNotification");
    case Setting::AcknowledgeSms:
        return QStringLiteral("acknowledgeSms");
    case Setting::In1Filter:
        return QStringLiteral("in1Filter");
    case Setting::In2Filter:
        return QStringLiteral("in2Filter");
    case Setting::Out1:
        return QStringLiteral("out1");
    case Setting::Out2:
        return QStringLiteral("out2");
    case Setting::In1Text:
        return QStringLiteral("in1Text");
    case Setting::In2Text:
        return QStringLiteral("in2Text");
    case Setting::In1Restore:
        return QStringLiteral("in1Restore");
    case Setting::In2Restore:
        return QStringLiteral("in2Restore");
    }
    return QString();
}
