#pragma once
// Everything a simulated Korvel device remembers, as plain data so tests can preset and inspect
// it directly.

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

// One authorized number. Rows 6..500 use only the number and the incoming-call action.
struct SimNumberRow {
    QString Number;
    int IncomingCall = 0;
    int ActionIn1 = 0;
    int ActionIn2 = 0;
    int SmsOut1 = 0;
    int SmsOut2 = 0;

    bool operator==(const SimNumberRow& o) const {
        return Number == o.Number && IncomingCall == o.IncomingCall && ActionIn1 == o.ActionIn1 &&
               ActionIn2 == o.ActionIn2 && SmsOut1 == o.SmsOut1 && SmsOut2 == o.SmsOut2;
    }
};

struct DeviceState {
    static constexpr int kNumberRows = 500;
    static constexpr int kMainNumberRows = 5;

    // Identity. Versions are integer hundredths (2.12 is 212).
    bool Bootloader = false;
    int FwVersion = 212;
    int HwVersion = 220;
    int LoaderVersion = 100;
    // The 1.x style tag "SG " instead of "FW: " in the application's version text.
    bool UseSgTag = false;
    // When not empty, sent as the version text instead of the one built from the fields above
    // (the text of field 2; "," in it splits it into further fields).
    QString VersionTextOverride;
    QString SerialNumber = QStringLiteral("2301000123");
    QString SimId = QStringLiteral("8935901990012345678");

    // Single settings by their reply command R (100, 231, 234, 237, 240, 261, 264, 267, 270,
    // 273, 276, 279, 373, 379, 382): the value fields as the reply carries them.
    QMap<int, QStringList> Settings;

    // Authorized numbers; index 0 is row 1.
    QVector<SimNumberRow> Numbers = QVector<SimNumberRow>(kNumberRows);

    // Live state as the status reply 40 reports it. Inputs: bit 0 clear = In 1 active,
    // bit 1 clear = In 2 active. Outputs: bit 0 clear = Out 1 on, bit 1 clear = Out 2 on.
    int Inputs = 3;
    int Outputs = 3;
    int SignalLevel = 55;
    double SupplyVoltage = 12.30;
    double BatteryVoltage = 4.05;

    // The device's own sequence counter for the frames it starts (replies, error reports).
    quint16 SeqNo = 1;

    DeviceState();

    // The values a factory reset restores (settings and numbers; identity and live state stay).
    static QMap<int, QStringList> FactorySettings();
    void RestoreFactorySettings();

    // Row access by row number 1..500; nullptr outside.
    SimNumberRow* Row(int id);

    // Field 2 onward of the version reply 90.
    QStringList VersionFields() const;

    // What the configured version supports (the device side of the version rules).
    bool FwAtLeast(int v2, int v1) const;
    bool SupportsSetting(int replyCommand) const;
    bool SupportsExtendedNumbers() const;
};

// "2.12" -> 212; false when the text is not a version with at most two decimals.
bool ParseSimVersion(const QString& text, int* hundredths);
// 212 -> "2.12".
QString FormatSimVersion(int hundredths);

// The single settings the device keeps: reply command R (request R+1, upload R+2) and how
// many value fields travel. Empty for a command that is not a setting's reply.
struct SimSetting {
    int Reply = 0;
    int Fields = 0;
};
const QVector<SimSetting>& SimSettings();
int SimSettingFields(int replyCommand);
