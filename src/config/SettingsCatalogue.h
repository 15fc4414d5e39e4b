#pragma once
// Every single setting as one row: its message triple, its upload format, the versions that
// hold it, its texts, its place and control on its page, the values it allows and its start
// value. Requests, uploads (to the link or a settings file) and the handlers that put received
// values into SettingsValues.

#include "config/Setting.h"
#include "firmware/VersionNeed.h"
#include "protocol/Outcome.h"

#include <QList>
#include <QObject>
#include <QPair>

#include <QString>

#include <functional>

#include <vector>

class DeviceIdentity;
class Dispatcher;
class Exchange;
class Notices;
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

// The groups of the pages that hold settings.
enum class SettingGroup {
    Device,      // the device's identity (Device Setup)
    ExtraParams, // shown when the unit has one of its settings (Device Setup)
    General,     // the settings every unit has (Device Setup)
    Inputs,      // In 1 and In 2, one grid row each (In/Out)
    Outputs,     // Out 1 and Out 2, one grid row each (In/Out)
};

// How the window shows the value.
enum class FieldKind {
    Text,   // a line of at most MaxText characters
    Spin,   // a whole number over the range
    List,   // one of the choices, by its caption
    Check,  // on (1) or off (0)
    Output, // a mode from the choices and a period in seconds
};

// Which versions hold a setting: the predicate the whole-tab operations ask, and the same
// condition as numbers, for telling why a unit cannot. Both come from one expression of the table.
struct VersionOffer {
    IdentityPredicate Predicate = nullptr; // nullptr: every version
    VersionNeed Needs;
    constexpr operator IdentityPredicate() const { return Predicate; }
};

// One value a setting may take and its caption in lists (0: shown without one, a check box).
struct SettingChoice {
    int Code;
    quint16 TextId;
};

// The hints of a setting's read and upload actions: the device words of the current language,
// or the page words kept in English whatever the language.
struct ActionHints {
    quint16 Read;
    quint16 Upload;
    bool English;
};

// The texts a page shows for a setting beside its caption (string-table ids; 0: none).
struct SettingTexts {
    quint16 AltCaption; // the label on a unit that can turn SMS replies to unknown callers off
    quint16 LabelHint;
    quint16 FieldHint; // an output: its period's; a spin without one shows its range "1-5"
    quint16 Unit;      // display format of a spin ("0 sec"); 0: the number and a blank
    ActionHints Actions;
};

// Where the controls sit: the grid cell of the control in its group, then the read and upload
// buttons (an output's period between); a labelled setting has its caption to the left.
struct SettingPlace {
    SettingGroup Group;
    int Row;
    int Column;
    bool Labelled;
};

// The value: a range Min..Max (ZeroToo: 0 is also allowed) or a list of choices; texts have a
// maximum length instead. Default: what the tool holds before anything was read.
struct ValueRule {
    int Min;
    int Max;
    bool ZeroToo;
    const SettingChoice* Choices; // nullptr: the range applies
    int ChoiceCount;
    int MaxText;
    int Default;
};

// An output's period: what an upload may carry (0 comes with every mode but Pulse), the lowest
// the operator picks, and the start value.
struct PeriodRule {
    int Min;
    int Max;
    int PickMin;
    int Default;
};

// Everything about one setting: its messages, how its value travels and what values it may
// take, which versions hold it, how and where it is shown, and its order in the whole-tab
// operations. The pages build its controls from here, the checks test every value against it.
struct SettingSpec {
    Setting Which;
    const char* Key; // its name in machine-readable output ("callDuration"), never translated
    qint16 Reply;    // R; request R+1, upload R+2
    UploadFormat Format;
    VersionOffer Offered;
    quint16 CaptionId; // the caption in the string table: outcomes, and its label
    SettingTexts Texts;
    SettingTab Tab;
    SettingPlace Place;
    int UploadAt; // position among the tab's uploads
    FieldKind Kind;
    ValueRule Value;
    PeriodRule Period;
    // Value fields of its line in a settings file ("5," of an input filter counts as one).
    int Fields;
};

// The settings, in the order of the Setting enum, which is also their order in the
// settings file and in the whole-tab reads.
const SettingSpec& SpecOf(Setting s);
const SettingSpec* SettingSpecs(); // SettingCount entries
// The setting whose reply R or upload R+2 this command is; nullptr for any other command.
const SettingSpec* FindSettingByCommand(int command);
// The settings of one tab, in table order.
std::vector<Setting> SettingsOnTab(SettingTab tab);
// The settings shown in one group of a page, in table order.
std::vector<Setting> SettingsInGroup(SettingGroup group);
// The setting's caption in the current language, as an outcome names the step.
QString CaptionOf(Setting s);
// The allowed values in words: "1..5", "0, 5..180", "0, 1", "up to 40 characters".
QString AllowedValuesText(Setting s);

class SettingsCatalogue : public QObject {
    Q_OBJECT
public:
    SettingsCatalogue(Exchange& exchange, DeviceIdentity& identity, SettingsValues& values,
                      QObject* parent = nullptr);

    void SetNotices(Notices* notices) { m_notices = notices; }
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

    // The form the unit gets of a typed text: commas become blanks, the 1251 form is
    // transliterated to Latin.
    static QString LatinFormOf(const QString& typed);
    // The question (333) about a text whose Latin form differs from what was typed.
    static QString LatinQuestion(const QString& converted);
    // The operator's word, given before an operation starts: this setting's typed text may go
    // in its Latin form. Each settling of a plan replaces the earlier answers.
    void ApproveLatin(Setting s, const QString& typed);
    void ClearLatinApprovals();
    // Every text may go in its Latin form without a word: for listings that send nothing.
    void SetAllLatinApproved(bool approved) { m_allLatinApproved = approved; }
    // Texts go to a file as the unit holds them, not in their Latin form: a backup keeps what
    // the unit had (code page 1251 carries Cyrillic) and has nothing to ask.
    void SetFileTextsAsHeld(bool asHeld) { m_fileTextsAsHeld = asHeld; }
    // True when the setting is a text whose Latin form differs from its value and the operator
    // has not approved it: its upload would be declined.
    bool LatinNotApproved(Setting s) const;

    // Text prepared for the device (LatinFormOf). A form that differs from the typed text goes
    // only when approved; false otherwise (nothing is sent or written then).
    bool PrepareLatinText(Setting s, const QString& typed, QString* prepared) const;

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
    // The text of a name or input-text line: as held for a backup's file, else PrepareLatinText.
    bool PrepareFileOrLatinText(Setting s, UploadTarget target, QString* prepared) const;
    void TellReceived(Setting s) {
        if (Received)
            Received(s);
    }

    Exchange& m_exchange;
    DeviceIdentity& m_identity;
    SettingsValues& m_values;
    Notices* m_notices = nullptr;
    Outcome m_last;
    QList<QPair<Setting, QString>> m_latinApproved; // (setting, typed text) the operator took
    bool m_allLatinApproved = false;
    bool m_fileTextsAsHeld = false;
    QString m_preparedText; // the fields of the last upload text formatted
};
