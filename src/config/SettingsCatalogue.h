#pragma once
// How every single setting travels: its message triple, its upload format, the version that
// offers it and its caption. Requests, uploads (to the link or a settings file)
// and the handlers that put received values into SettingsValues.

#include "config/Setting.h"
#include "protocol/Outcome.h"

#include <QObject>

#include <QString>

#include <functional>

#include <vector>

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

// The page and whole-tab operations a setting belongs to.
enum class SettingTab { DeviceSetup, InOuts };

// What a version must be to hold a setting, for telling why a unit cannot (hundredths; 0: no
// condition). FwAlt is the first 1.x firmware that has it, beside Fw for 2.x.
struct VersionNeed {
    int Fw = 0;
    int FwAlt = 0;
    int Hw = 0;
};

// Everything about one setting: its messages, how its value travels and what values it may
// take, which versions hold it, where it is shown, and its order in the whole-tab operations.
struct SettingSpec {
    Setting Which;
    qint16 Reply; // R; request R+1, upload R+2
    UploadFormat Format;
    IdentityPredicate Offered; // nullptr: every version
    VersionNeed Needs;         // the same condition as Offered, as numbers
    quint16 CaptionId;         // the caption in the string table
    SettingTab Tab;
    int UploadAt; // position among the tab's uploads
    // The value: a range Min..Max (ZeroToo: 0 is also allowed), or a list of codes; texts have
    // a maximum length instead. Outputs: the mode codes, and the period's range.
    int Min;
    int Max;
    bool ZeroToo;
    const int* Codes; // nullptr: the range applies
    int CodeCount;
    int MaxText;
    int PeriodMin;
    int PeriodMax;
    // Value fields of its line in a settings file ("5," of an input filter counts as one).
    int Fields;
};

// The fifteen settings, in the order of the Setting enum, which is also their order in the
// settings file and in the whole-tab reads.
const SettingSpec& SpecOf(Setting s);
const SettingSpec* SettingSpecs(); // SettingCount entries
// The setting whose reply R or upload R+2 this command is; nullptr for any other command.
const SettingSpec* FindSettingByCommand(int command);
// The settings of one tab, in table order.
std::vector<Setting> SettingsOnTab(SettingTab tab);
// The setting's caption in the current language, as an outcome names the step.
QString CaptionOf(Setting s);
// The allowed values in words: "1..5", "0, 5..180", "0, 1", "up to 40 characters".
QString AllowedValuesText(Setting s);

class SettingsCatalogue : public QObject {
    Q_OBJECT
public:
    SettingsCatalogue(Exchange& exchange, DeviceIdentity& identity, SettingsValues& values,
                      QObject* parent = nullptr);

    void SetDialogs(OperatorDialogs* dialogs) { m_dialogs = dialogs; }
    // Rows R and R+2 of every setting.
    void RegisterHandlers(Dispatcher& dispatcher);

    bool Offered(Setting s) const;
    // Why this unit cannot hold the setting ("needs firmware 2.04"); empty when it can.
    QString WhyNotOffered(Setting s) const;
    // The value about to be uploaded, checked against its row: Done, or Refused naming the
    // setting, the value and what is allowed. Nothing is shown; the caller decides.
    Outcome CheckValue(Setting s) const;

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

    // Told of every value a reply or a settings-file line set; empty does nothing.
    std::function<void(Setting)> Received;
    // Told of every value the unit acknowledged in an upload; empty does nothing.
    std::function<void(Setting)> Uploaded;

signals:
    // The control of this setting should take the input focus (after a refused value).
    void FocusRequested(Setting setting);

private:
    void TellReceived(Setting s) {
        if (Received)
            Received(s);
    }

    Exchange& m_exchange;
    DeviceIdentity& m_identity;
    SettingsValues& m_values;
    OperatorDialogs* m_dialogs = nullptr;
    Outcome m_last;
    QString m_preparedText; // the fields of the last upload text formatted
};
