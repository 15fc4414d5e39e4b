#pragma once
// korvel-mkfw --test-image: an image that is no firmware but carries what a firmware file
// needs, so the update can be tried against korvel-sim: the version marker "##$$##$$:" with
// the version and a zero byte, and the tag marker "##((##)):" naming KORVEL_MODEM.

#include <QByteArray>
#include <QString>

constexpr int kDefaultTestImageSize = 4096;

// False when version is not a version with at most two decimals ("2.15").
bool IsFirmwareVersionText(const QString& version);

// The markers at the start, then filler bytes (never '#') up to size, or just the markers
// when size is smaller than they are.
QByteArray MakeTestImage(const QString& version, int size);
