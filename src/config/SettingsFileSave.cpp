// Saving the settings file: the settings' own upload routines write the lines.

#include "config/SettingsFile.h"

#include "config/AuthorizedNumbers.h"
#include "config/LinesFile.h"
#include "config/SettingsCatalogue.h"
#include "protocol/OperatorDialogs.h"

#include <QBuffer>

bool SaveSettingsFile(SettingsCatalogue& settings, AuthorizedNumbers& numbers,
                      OperatorDialogs* dialogs) {
    if (!dialogs)
        return false;
    const QString path = dialogs->SaveFile(QString(), kTextFileFilter, kTextFileSuffix);
    if (path.isEmpty())
        return false;
    return WriteSettingsFile(path, settings, numbers, dialogs);
}

bool WriteSettingsFile(const QString& path, SettingsCatalogue& settings, AuthorizedNumbers& numbers,
                       OperatorDialogs* dialogs) {
    if (!numbers.ValidateAllNumbers() || !settings.ValidatePowerSupplyNotification())
        return false;
    // Collected first and written as a whole: a failure half-way must not leave a cut file.
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    WriteSettingsLines(out, settings, numbers);
    out.close();
    QString reason;
    if (WriteWholeFile(path, bytes, &reason))
        return true;
    ReportWriteError(dialogs, path, reason);
    return false;
}

void WriteSettingsLines(QIODevice& out, SettingsCatalogue& settings, AuthorizedNumbers& numbers) {
    const auto line = [&](Setting s) {
        if (settings.Offered(s))
            settings.FormatSettingUpload(s, UploadTarget::File, &out);
    };
    line(Setting::DeviceName);
    numbers.UploadNumbers(UploadTarget::File, &out);
    for (Setting s :
         {Setting::CallDuration, Setting::CallRetries, Setting::AutomaticReport,
          Setting::DialingMode, Setting::PowerSupplyNotification, Setting::AcknowledgeSms,
          Setting::In1Filter, Setting::In2Filter, Setting::Out1, Setting::Out2, Setting::In1Text,
          Setting::In2Text, Setting::In1Restore, Setting::In2Restore})
        line(s);
}
