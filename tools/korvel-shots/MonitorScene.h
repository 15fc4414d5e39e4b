#pragma once
// The "Monitor" page as a technician sees it after a few minutes of watching a unit: the
// session's own monitor reads the simulated unit while a script changes its status (on mains,
// In 1 firing, a mains cut that sags the battery, mains back). The readings come an interval
// apart on the fixed clock, but as fast as the link answers, so the walk does not wait
// minutes for them.

struct DeviceState;
class ShotClock;
class StatusMonitor;

// Leaves the monitor on with the scene in its history and no further reading due, and the
// unit's status as it was. False, with a message, when a reading got no answer.
bool PlayMonitorScene(StatusMonitor& monitor, DeviceState& unit, ShotClock& clock);
