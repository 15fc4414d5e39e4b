#pragma once
// How the device's identity reaches the window: the caption, the device-info label, the
// serial number and SIM fields, and the controls that depend on the firmware version.

#include "firmware/VersionNeed.h"

#include <QString>

// What the identified device holds: its versions, against which each setting's row tells
// whether the unit has that setting, and the features that are no single setting.
struct VersionFeatures {
    int FwVersion = 0;
    int HwVersion = 0;
    bool UnauthorizedSmsDisable = false; // the SMS replies caption: 44 when true, 43 when false
    bool ExtendedNumbers = false;        // authorized numbers beyond the first five

    bool Holds(const VersionNeed& need) const { return need.HeldBy(FwVersion, HwVersion); }
};

class IdentityView {
public:
    virtual ~IdentityView() = default;

    // Window caption: application title, blank, program version, " - ", the version text.
    virtual void ShowDeviceCaption(const QString& versionText) = 0;
    virtual void ShowDevInfoCaption(const QString& text) = 0; // the device information
    virtual void ShowSerialNumber(const QString& text) = 0;
    virtual void ShowSimId(const QString& text) = 0;
    // Each setting is shown when the versions hold its row's condition; the caption of the
    // unauthorized SMS replies setting follows UnauthorizedSmsDisable.
    virtual void ShowVersionDependentControls(const VersionFeatures& features) = 0;
};
