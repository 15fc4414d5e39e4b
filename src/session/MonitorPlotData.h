#pragma once
// The points a plot of one series draws for a time range: at most a minimum and a maximum
// per pixel column, so a day of readings costs no more to draw than five minutes; split into
// stretches at the gaps, so no line is drawn across a lost link.

#include "session/MonitorHistory.h"

#include <vector>

struct PlotPoint {
    qint64 Ms = 0;
    double Value = 0;
};
using PlotStretch = std::vector<PlotPoint>;

// unit: only that unit's values (its index in MonitorHistory::Units); negative: every unit's.
std::vector<PlotStretch> DecimateForPlot(const MonitorRing<MonitorSample>& series, qint64 fromMs,
                                         qint64 toMs, int columns, int unit = -1);

// Min, max and last of the range from what DecimateForPlot kept (every column keeps its
// extremes, so they are exact) and the series' last value up to toMs: no second pass over
// the day's readings.
MonitorStats PlotStats(const std::vector<PlotStretch>& stretches,
                       const MonitorRing<MonitorSample>& series, qint64 toMs, int unit = -1);
