#pragma once
// How the device's identity reaches the window: the caption, the device-info label, the
// serial number and SIM fields, and the controls that depend on the firmware version.

#include <QString>

// Which version-dependent features the identified device has (the version predicates).
struct VersionFeatures {
    bool ExtraParams = false;             // ExtraParamsGB, dialing mode
    bool InputTexts = false;              // input names / SMS texts
    bool PowerSupplyNotification = false; // power supply notification
    bool AcknowledgeSms = false;          // acknowledge-SMS setting
    bool UnauthorizedSmsDisable = false;  // the SMS replies caption: 44 when true, 43 when false
    bool RestoreNotification = false;     // "SMS when restore" of In 1 and In 2
    bool ExtendedNumbers = false;         // authorized numbers beyond the first five
};

class IdentityView {
public:
    virtual ~IdentityView() = default;

    // Window caption: application title, blank, program version, " - ", the version text.
    virtual void ShowDeviceCaption(const QString& versionText) = 0;
    virtual void ShowDevInfoCaption(const QString& text) = 0; // the device information
    virtual void ShowSerialNumber(const QString& text) = 0;
    virtual void ShowSimId(const QString& text) = 0;
    // Each version-dependent setting is shown or hidden with its feature; the caption of the
    // unauthorized SMS replies setting follows UnauthorizedSmsDisable.
    virtual void ShowVersionDependentControls(const VersionFeatures& features) = 0;
};
