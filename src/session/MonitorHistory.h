#pragma once
// What the status monitor has seen in the last 24 hours, held in memory and bounded: one ring
// per series (signal, supply, battery) with the time of each value, the readings as rows for
// export, and the changes of the inputs and outputs as events. A lost link or a pause ends
// the current stretch: a gap mark that nothing draws a line across. Each reading names the
// unit it came from; a reading of another unit than the one before starts a stretch of its
// own, so no line joins two units and no change is counted between them.

#include "session/MonitorRing.h"

#include <QString>
#include <QtGlobal>

#include <array>
#include <cstddef>
#include <vector>

// One status reading; true is active (inputs) or on (outputs).
struct MonitorReading {
    qint64 Ms = 0; // milliseconds since the epoch
    bool In1 = false;
    bool In2 = false;
    bool Out1 = false;
    bool Out2 = false;
    int Signal = 0;     // percent
    double Supply = 0;  // volts
    double Battery = 0; // volts
    QString Unit;       // the unit's serial number as it told it (may be empty)
};

enum class MonitorSeries { Signal, Supply, Battery };
enum class MonitorItem { In1, In2, Out1, Out2 };

// A value of a series; a NaN value marks the end of a stretch. Unit: the index of the unit
// read (MonitorHistory::Units), in the room the alignment leaves anyway.
struct MonitorSample {
    qint64 Ms = 0;
    float Value = 0;
    quint16 Unit = 0;
};

// An input or output changed to the state given.
struct MonitorEvent {
    qint64 Ms = 0;
    MonitorItem Item = MonitorItem::In1;
    bool Active = false;
};

struct MonitorStats {
    bool Any = false;
    double Min = 0;
    double Max = 0;
    double Last = 0;
};

class MonitorHistory {
public:
    static constexpr qint64 KeptMs = 24LL * 60 * 60 * 1000;
    // A day at the shortest interval, and room for the gap marks of many lost links.
    static constexpr std::size_t ReadingCapacity = 24 * 60 * 60 + 1024;
    static constexpr std::size_t EventCapacity = 4 * 24 * 60 * 60;

    MonitorHistory();

    // A new reading: its values go into the series, a changed input or output into the
    // events (the first reading only sets the states). Older than 24 hours is dropped.
    void Append(const MonitorReading& reading);
    // The current stretch ends at ms (once; nothing to end after a gap already).
    void EndStretch(qint64 ms);
    void Clear();

    const MonitorRing<MonitorSample>& Series(MonitorSeries series) const {
        return m_series[std::size_t(series)];
    }
    const MonitorRing<MonitorEvent>& Events() const { return m_events; }
    std::size_t ReadingCount() const { return m_rows.Size(); }
    MonitorReading ReadingAt(std::size_t i) const;
    bool HasReading() const { return !m_rows.Empty(); }
    MonitorReading LastReading() const { return ReadingAt(m_rows.Size() - 1); }

    // Min, max and last of the series' values from fromMs on; of one unit (its index in
    // Units) when unit is not negative.
    MonitorStats Stats(MonitorSeries series, qint64 fromMs, int unit = -1) const;
    // The units read, in the order first read (serial numbers as told, may be empty), and the
    // index of the latest reading's (-1 before any).
    const std::vector<QString>& Units() const { return m_units; }
    int LatestUnit() const { return m_unitKnown ? int(m_unit) : -1; }
    // When the item last changed; 0 when it has not since the monitor started.
    qint64 LastChange(MonitorItem item) const { return m_lastChange[std::size_t(item)]; }

private:
    // One reading in 16 bytes: a day of them is 1.4 MB.
    struct Row {
        qint64 Ms = 0;
        quint8 States = 0; // bits: In1, In2, Out1, Out2
        quint8 Signal = 0;
        quint16 Supply = 0;  // centivolts
        quint16 Battery = 0; // centivolts
        quint16 Unit = 0;    // index into m_units
    };
    quint16 UnitIndex(const QString& unit);
    void Prune(qint64 nowMs);

    std::array<MonitorRing<MonitorSample>, 3> m_series;
    MonitorRing<Row> m_rows;
    MonitorRing<MonitorEvent> m_events;
    std::array<qint64, 4> m_lastChange{};
    bool m_statesKnown = false;
    quint8 m_states = 0;
    bool m_inStretch = false;
    std::vector<QString> m_units; // the units read, in the order first read
    bool m_unitKnown = false;
    quint16 m_unit = 0; // of the last reading
};
