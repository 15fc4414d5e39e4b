#pragma once
// The monitor's readings as text: a CSV row, a JSON object, a line for people; and the CSV
// file of everything the monitor holds, written safely to the path the operator chose.

#include "protocol/Outcome.h"
#include "session/MonitorHistory.h"

#include <QString>

// "time,in1,in2,out1,out2,signal,supply,battery,unit" (unit: the serial number)
QString MonitorCsvHeader();
// ISO 8601 time with the offset from UTC, 1/0 for active/inactive, numbers with ".".
QString MonitorCsvRow(const MonitorReading& reading);
// One JSON object: time (ISO 8601), in1, in2, out1, out2 (true = active/on), signal (%),
// supply and battery (volts), unit (the serial number).
QString MonitorJsonLine(const MonitorReading& reading);
// One line in the current language.
QString MonitorTextLine(const MonitorReading& reading);
QString MonitorTime(qint64 ms);

// Header and one row per reading; the file is replaced only once complete.
Outcome ExportMonitorCsv(const MonitorHistory& history, const QString& path);
