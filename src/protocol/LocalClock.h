#pragma once
// Local wall-clock time without asking the C library per call: a local-time conversion
// re-reads the zone (a stat of /etc/localtime) every time, and the traffic log stamps
// every line.

#include <QDateTime>

// The local time of the given instant, as a QDateTime with a fixed offset from UTC. The
// offset is worked out once per UTC minute (zones change their offset only on whole
// minutes), so a changed zone or a daylight-saving change shows from the next minute on.
QDateTime LocalDateTime(qint64 msecsSinceEpoch);

// LocalDateTime of now.
QDateTime LocalNow();
