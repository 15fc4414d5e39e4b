#pragma once
// The layout names (objectName) of a setting's controls. The settings the window was first
// built with keep the names its layout gave them, which stored settings and tests use; any
// other setting's names are made from its key: "CallDurationLbl", "CallDurationSE",
// "ReadCallDurationBtn", "UploadCallDurationBtn".

#include "config/Setting.h"

#include <QString>

struct SettingControlNames {
    QString Label;  // empty for a setting its group's column heading names
    QString Field;  // the control that holds the value (an output: its mode list)
    QString Period; // an output's period; empty for every other setting
    QString Read;
    QString Upload;
};

SettingControlNames ControlNamesOf(Setting s);
