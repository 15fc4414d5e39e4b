#pragma once
// korvel-mkfw --new-key: a fresh firmware key for a workshop that makes its own ".dat" files.

#include "firmware/FirmwareKey.h"

#include <QString>

// Random scrambling constants and a random password of 30 printable ASCII characters (no
// blank), from the system's random source.
FirmwareKey RandomFirmwareKey();

// Writes the key file in the format ReadFirmwareKeyFile reads, readable by the owner only
// from the moment it exists. An existing path (a link included) is never overwritten: false
// with the reason then, and on any write failure (the half-written file is removed).
bool WriteNewKeyFile(const QString& path, const FirmwareKey& key, QString* reason);
