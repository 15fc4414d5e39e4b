// Saving the settings file: the settings' own upload routines write the lines.

#include "config/SettingsFile.h"

#include "config/AuthorizedNumbers.h"
#include "config/LinesFile.h"
#include "config/SettingsCatalogue.h"
#include "protocol/Notices.h"

#include <QBuffer>

bool WriteSettingsFile(const QString& path, SettingsCatalogue& settings, AuthorizedNumbers& numbers,
                       Notices* notices) {
    if (!numbers.ValidateAllNumbers() || !settings.ValidatePowerSupplyNotification())
        return false;
    // Collected first and written as a whole: a failure half-way must not leave a cut file.
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    const bool whole = WriteSettingsLines(out, settings, numbers);
    out.close();
    // A file without the refused text is not what the operator asked to save: the No ends the
    // save, and being the operator's own answer, needs no box.
    if (!whole)
        return false;
    QString reason;
    if (WriteWholeFile(path, bytes, &reason))
        return true;
    ReportWriteError(notices, path, reason);
    return false;
}

bool WriteSettingsLines(QIODevice& out, SettingsCatalogue& settings, AuthorizedNumbers& numbers) {
    // Every text is still asked and the rest written: the read and diff commands show what
    // they can even when a text was refused.
    bool whole = true;
    const auto line = [&](Setting s) {
        if (settings.Offered(s) &&
            settings.FormatSettingUpload(s, UploadTarget::File, &out).isEmpty())
            whole = false;
    };
    // The settings in table order, the number rows right after the device name.
    for (int i = 0; i < SettingCount; ++i) {
        const Setting s = SettingSpecs()[i].Which;
        line(s);
        if (s == Setting::DeviceName)
            numbers.UploadNumbers(UploadTarget::File, &out);
    }
    return whole;
}
