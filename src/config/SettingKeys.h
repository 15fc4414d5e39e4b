#pragma once
// Stable English names of the single settings for machine-readable output (korvel-cli
// --json): they never follow the interface language, and a script may rely on them.

#include "config/Setting.h"

#include <QString>

// "deviceName", "callDuration", ... "in2Restore": the Setting's own name, lower camel case.
QString SettingKey(Setting s);
