#pragma once
// The small per-setting buttons beside each value: read from the device, upload to it.
// They carry an arrow icon; their words are in the hint.

class QPushButton;

QPushButton* MakeReadButton(const char* name);
QPushButton* MakeUploadButton(const char* name);
