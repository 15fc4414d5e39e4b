#pragma once
// korvel-cli --json: one JSON object per run on standard output. Keys are English and stable
// (scripts rely on them, whatever --lang says); values are raw: booleans for states, numbers
// for measures, versions as the device writes them ("2.12").

#include "protocol/Outcome.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

class NumbersTable;
class DeviceIdentity;
class DeviceSession;
class DeviceStatus;

namespace CliJson {

// in1, in2 (true: active), out1, out2 (true: on), signal (%), supply and battery (V).
QJsonObject Status(const DeviceStatus& status);
// firmware, hardware, bootloader, versionText, serial, sim.
QJsonObject Info(const DeviceIdentity& identity);
// Each setting this unit holds on the tabs asked for, by its key (SettingKey): numbers,
// texts, flags as booleans, outputs as {"mode", "period"}.
QJsonObject Settings(const DeviceSession& session, bool setup, bool inOuts);
// The authorized numbers rows that hold a number: row, number and their action codes.
QJsonArray Numbers(const NumbersTable& numbers);
// ok false, with the outcome's step, cause, its request/reply, how far it got (done of
// total exchanges) and the message; the device's text of a device error, the numbers of a
// wrong acknowledgement.
QJsonObject Failure(const Outcome& outcome, const QString& message);
// The object as one line.
QByteArray Line(const QJsonObject& object);

} // namespace CliJson
