#pragma once
// How every single setting travels: its message triple, its upload format, the version that
// offers it and its caption. Requests, uploads (to the link or a settings file)
// and the handlers that put received values into SettingsValues.

#include "config/Setting.h"
#include "protocol/Outcome.h"

#include <QObject>
#include <QString>

class DeviceIdentity;
class Dispatcher;
class Exchange;
class OperatorDialogs;
class QIODevice;
class SettingsValues;

enum class UploadTarget {
    Link, // the frame with its trailer, to be sent
    File, // the text without trailer, written with CR LF to the open settings file
};

// How the value fields of an upload are written.
enum class UploadFormat {
    Number,    // "$$%u,%u,%u"
    Name,      // "$$%u,%u,%s", sequence number taken once the text is accepted
    InputText, // "$$%u,%u,%s", sequence number taken before the text is prepared
    Filter,    // "$$%u,%u,%u," (the trailing comma gives an empty field on the link)
    Flag,      // "$$%u,%u,%d"
    Output,    // "$$%u,%u,%u,%u" mode, period
};

using IdentityPredicate = bool (DeviceIdentity::*)() const;

struct SettingSpec {
    Setting Which;
    qint16 Reply; // R; request R+1, upload R+2
    UploadFormat Format;
    IdentityPredicate Offered; // nullptr: every version
};

// The fifteen settings, in the order of the Setting enum.
const SettingSpec& SpecOf(Setting s);
const SettingSpec* SettingSpecs(); // SettingCount entries
// The setting's caption in the current language, as an outcome names the step.
QString CaptionOf(Setting s);

class SettingsCatalogue : public QObject {
    Q_OBJECT
public:
    SettingsCatalogue(Exchange& exchange, DeviceIdentity& identity, SettingsValues& values,
                      QObject* parent = nullptr);

    void SetDialogs(OperatorDialogs* dialogs) { m_dialogs = dialogs; }
    // Rows R and R+2 of every setting.
    void RegisterHandlers(Dispatcher& dispatcher);

    bool Offered(Setting s) const;

    // Request R+1, awaiting reply R (three attempts). Works for any triple (90, 94, 138 ...).
    bool RequestSetting(qint16 reply);
    bool RequestSetting(Setting s) { return RequestSetting(SpecOf(s).Reply); }
    // The upload text of the setting's current value; takes a sequence number. Link: the frame
    // with trailer. File: the text, also written with CR LF to file. Empty when the operator
    // refused the Latin form of a text (nothing is written then).
    QString FormatSettingUpload(Setting s, UploadTarget target, QIODevice* file = nullptr);
    // Sends the upload and waits for its acknowledgement; an empty frame counts as failure.
    bool UploadSetting(Setting s);

    // Text prepared for the device: commas become blanks, the 1251 form is transliterated; when
    // that differs from the typed text the operator is asked (333). False when refused.
    bool PrepareLatinText(const QString& typed, QString* prepared);

    // 'Power supply notification' 1..4 is refused with message 335 (focus to its control).
    bool ValidatePowerSupplyNotification();

    // Handlers of received values (replies and settings-file lines alike).
    void ApplyDeviceName(const QString& text);
    void ApplySettingValue(qint16 command, int value);
    void ApplyInputFilter(int input, int seconds);
    void ApplyInputText(qint16 command, const QString& text);
    void ApplyRestoreSms(int input, int value);
    void ApplyOutputMode(int output, int mode, int period);

    // One setting read or uploaded on its own (its Read and Upload buttons).
    Outcome ReadOne(Setting s);
    Outcome UploadOne(Setting s);

    // How the last request or upload of this catalogue ended, with its step named.
    const Outcome& LastOutcome() const { return m_last; }

signals:
    // The control of this setting should take the input focus (after a refused value).
    void FocusRequested(Setting setting);

private:
    Exchange& m_exchange;
    DeviceIdentity& m_identity;
    SettingsValues& m_values;
    OperatorDialogs* m_dialogs = nullptr;
    Outcome m_last;
};
