/*
 * Keeps the monitor's recent readings in fixed-capacity rings: three float series for the graph
 * (signal, supply, battery), compact rows from which ReadingAt rebuilds readings, and events for
 * inputs and outputs that changed. Append feeds all of them, then drops whatever is older than
 * KeptMs before the newest reading. Serial numbers are stored once and referred to by index. A NaN
 * sample marks the end of a stretch; the graph breaks there and Stats skips it.
 */
#include "session/MonitorHistory.h"

#include <cmath>
#include <limits>

namespace {

quint8 StatesOf(const MonitorReading& r) {
    // Bits 1, 2, 4 and 8 hold In1, In2, Out1 and Out2; ReadingAt and the event loop read the same
    // bits.
    return quint8((r.In1 ? 1 : 0) | (r.In2 ? 2 : 0) | (r.Out1 ? 4 : 0) | (r.Out2 ? 8 : 0));
}

// Volts as whole hundredths, clamped to the row's 16 bits: 13.8 gives 1380, a negative value gives
// 0, and anything above 655.35 V gives 65535.
quint16 Centi(double volts) {
    const double c = std::round(volts * 100);
    return quint16(c < 0 ? 0 : c > 65535 ? 65535 : c);
}

} // namespace

MonitorHistory::MonitorHistory()
    : m_series{MonitorRing<MonitorSample>(ReadingCapacity),
               MonitorRing<MonitorSample>(ReadingCapacity),
               MonitorRing<MonitorSample>(ReadingCapacity)},
      m_rows(ReadingCapacity), m_events(EventCapacity) {}

// A linear search over the names seen since the last Clear; a new name is appended and gets the
// next index.
quint16 MonitorHistory::UnitIndex(const QString& unit) {
    for (std::size_t i = 0; i < m_units.size(); ++i)
        if (m_units[i] == unit)
            return quint16(i);
    // More units than an index holds in one day is no workbench; the last one takes the rest.
    if (m_units.size() > 0xFFFF)
        return 0xFFFF;
    m_units.push_back(unit);
    return quint16(m_units.size() - 1);
}

void MonitorHistory::Append(const MonitorReading& r) {
    const quint16 unit = UnitIndex(r.Unit);
    if (m_unitKnown && unit != m_unit) {
        // Another unit: its readings are a stretch of their own, its states no change.
        EndStretch(r.Ms);
        m_statesKnown = false;
    }
    m_unit = unit;
    m_unitKnown = true;
    const double values[] = {double(r.Signal), r.Supply, r.Battery};
    for (std::size_t i = 0; i < m_series.size(); ++i)
        m_series[i].Push({r.Ms, float(values[i]), unit});
    Row row;
    row.Ms = r.Ms;
    row.States = StatesOf(r);
    // Signal is clamped to 0..255 to fit a byte; the series above keep it unclamped.
    row.Signal = quint8(qBound(0, r.Signal, 255));
    row.Supply = Centi(r.Supply);
    row.Battery = Centi(r.Battery);
    row.Unit = unit;
    m_rows.Push(row);
    // The first reading after Clear or a unit change sets the states without events. After that,
    // each of the four bits that differs from the previous reading adds one event and times that
    // item's last change.
    if (m_statesKnown) {
        for (int bit = 0; bit < 4; ++bit) {
            const bool was = (m_states >> bit) & 1;
            const bool now = (row.States >> bit) & 1;
            if (was == now)
                continue;
            m_events.Push({r.Ms, MonitorItem(bit), now});
            m_lastChange[std::size_t(bit)] = r.Ms;
        }
    }
    m_states = row.States;
    m_statesKnown = true;
    m_inStretch = true;
    Prune(r.Ms);
}

void MonitorHistory::EndStretch(qint64 ms) {
    // Only the first end of a stretch adds the NaN gap, so repeated calls add a single break until
    // the next Append.
    if (!m_inStretch)
        return;
    m_inStretch = false;
    for (auto& series : m_series)
        series.Push({ms, std::numeric_limits<float>::quiet_NaN(), m_unit});
}

void MonitorHistory::Clear() {
    for (auto& series : m_series)
        series.Clear();
    m_rows.Clear();
    m_events.Clear();
    m_lastChange = {};
    m_statesKnown = false;
    m_states = 0;
    m_inStretch = false;
    m_units.clear();
    m_unitKnown = false;
    m_unit = 0;
}

void MonitorHistory::Prune(qint64 nowMs) {
    // Each ring holds items in arrival order, so pruning only pops from the front until it reaches
    // the first item inside the window.
    const qint64 oldest = nowMs - KeptMs;
    for (auto& series : m_series) {
        while (!series.Empty() && series.At(0).Ms < oldest)
            series.PopFront();
    }
    while (!m_rows.Empty() && m_rows.At(0).Ms < oldest)
        m_rows.PopFront();
    while (!m_events.Empty() && m_events.At(0).Ms < oldest)
        m_events.PopFront();
}

MonitorReading MonitorHistory::ReadingAt(std::size_t i) const {
    const Row& row = m_rows.At(i);
    MonitorReading r;
    r.Ms = row.Ms;
    r.In1 = row.States & 1;
    r.In2 = row.States & 2;
    r.Out1 = row.States & 4;
    r.Out2 = row.States & 8;
    r.Signal = row.Signal;
    r.Supply = row.Supply / 100.0;
    r.Battery = row.Battery / 100.0;
    r.Unit = row.Unit < m_units.size() ? m_units[row.Unit] : QString();
    return r;
}

MonitorStats MonitorHistory::Stats(MonitorSeries which, qint64 fromMs, int unit) const {
    const MonitorRing<MonitorSample>& series = Series(which);
    MonitorStats stats;
    for (std::size_t i = series.LowerBound(fromMs); i < series.Size(); ++i) {
        const float v = series.At(i).Value;
        // A negative unit takes every unit's samples; the NaN stretch ends never count.
        if (std::isnan(v) || (unit >= 0 && series.At(i).Unit != unit))
            continue;
        // Stored as float: rounded back to the two decimals the device sends.
        const double value = std::round(double(v) * 100) / 100;
        if (!stats.Any) {
            stats.Any = true;
            stats.Min = stats.Max = value;
        }
        stats.Min = qMin(stats.Min, value);
        stats.Max = qMax(stats.Max, value);
        stats.Last = value;
    }
    return stats;
}
