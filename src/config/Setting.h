#pragma once
// The single settings of the device, one per message triple (reply R, request R+1, upload
// R+2), in the order of their Read/Upload button pairs.

#include <QtGlobal>

enum class Setting {
    DeviceName,              // 100
    CallDuration,            // 379
    CallRetries,             // 373
    AutomaticReport,         // 382
    DialingMode,             // 267
    PowerSupplyNotification, // 270
    AcknowledgeSms,          // 273
    In1Filter,               // 231
    In2Filter,               // 234
    Out1,                    // 237: mode and period
    Out2,                    // 240
    In1Text,                 // 261
    In2Text,                 // 264
    In1Restore,              // 276
    In2Restore,              // 279
};

constexpr int SettingCount = 15;

// Output modes as the device codes them.
enum : int {
    OutputModeTrigger = 1,
    OutputModePulse = 2,
    OutputModeLed = 3,
};
// The period a mode change gives: Pulse starts at 5 seconds, every other mode has none.
constexpr int PulsePeriodOnSelect = 5;
