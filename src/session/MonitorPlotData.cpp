#include "session/MonitorPlotData.h"

#include <cmath>

namespace {

// Two decimals, as the device sends them (the rings hold floats).
double Rounded(float v) {
    return std::round(double(v) * 100) / 100;
}

// The extremes of one column, kept in the order they came so the line keeps its shape.
struct Column {
    bool any = false;
    MonitorSample min;
    MonitorSample max;

    void FlushInto(PlotStretch* stretch) {
        if (!any)
            return;
        const MonitorSample& first = min.Ms <= max.Ms ? min : max;
        const MonitorSample& second = min.Ms <= max.Ms ? max : min;
        stretch->push_back({first.Ms, Rounded(first.Value)});
        if (second.Ms != first.Ms)
            stretch->push_back({second.Ms, Rounded(second.Value)});
        any = false;
    }
};

} // namespace

std::vector<PlotStretch> DecimateForPlot(const MonitorRing<MonitorSample>& series, qint64 fromMs,
                                         qint64 toMs, int columns, int unit) {
    std::vector<PlotStretch> stretches;
    if (columns <= 0 || toMs <= fromMs)
        return stretches;
    const double perColumn = double(toMs - fromMs) / columns;
    PlotStretch current;
    Column column;
    qint64 columnIndex = -1;
    const auto endStretch = [&] {
        column.FlushInto(&current);
        if (!current.empty())
            stretches.push_back(std::move(current));
        current = PlotStretch();
        columnIndex = -1;
    };
    // The hot loop of a redraw (a day is 86,400 samples per series): plain arithmetic on the
    // ring's straight runs, no call per sample.
    const double columnsPerMs = 1.0 / perColumn;
    const qint64 lastColumn = columns - 1;
    series.ForEachRun(series.LowerBound(fromMs), [&](const MonitorSample* run, std::size_t n) {
        for (std::size_t k = 0; k < n; ++k) {
            const MonitorSample& s = run[k];
            if (s.Ms > toMs)
                return false;
            if (s.Value != s.Value) { // NaN: the stretch ends
                endStretch();
                continue;
            }
            // Another unit's stretch: always between two ends of stretches, so it only gaps.
            if (unit >= 0 && s.Unit != unit)
                continue;
            qint64 index = qint64(double(s.Ms - fromMs) * columnsPerMs);
            if (index > lastColumn)
                index = lastColumn;
            if (index != columnIndex) {
                column.FlushInto(&current);
                columnIndex = index;
                column.any = true;
                column.min = column.max = s;
                continue;
            }
            if (s.Value < column.min.Value)
                column.min = s;
            else if (s.Value > column.max.Value)
                column.max = s;
        }
        return true;
    });
    endStretch();
    return stretches;
}

MonitorStats PlotStats(const std::vector<PlotStretch>& stretches,
                       const MonitorRing<MonitorSample>& series, qint64 toMs, int unit) {
    MonitorStats stats;
    for (const PlotStretch& stretch : stretches) {
        for (const PlotPoint& p : stretch) {
            if (!stats.Any) {
                stats.Any = true;
                stats.Min = stats.Max = p.Value;
            }
            stats.Min = qMin(stats.Min, p.Value);
            stats.Max = qMax(stats.Max, p.Value);
        }
    }
    if (!stats.Any)
        return stats;
    for (std::size_t i = series.LowerBound(toMs + 1); i-- > 0;) {
        if (!std::isnan(series.At(i).Value) && (unit < 0 || series.At(i).Unit == unit)) {
            stats.Last = Rounded(series.At(i).Value);
            break;
        }
    }
    return stats;
}
