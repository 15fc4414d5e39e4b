#include "session/MonitorPlotData.h"

#include <cmath>

namespace {

// The extremes of one column, kept in the order they came so the line keeps its shape.
struct Column {
    bool any = false;
    PlotPoint min;
    PlotPoint max;

    void Add(const PlotPoint& p) {
        if (!any) {
            any = true;
            min = max = p;
            return;
        }
        if (p.Value < min.Value)
            min = p;
        if (p.Value > max.Value)
            max = p;
    }
    void FlushInto(PlotStretch* stretch) {
        if (!any)
            return;
        if (min.Ms == max.Ms) {
            stretch->push_back(min);
        } else if (min.Ms < max.Ms) {
            stretch->push_back(min);
            stretch->push_back(max);
        } else {
            stretch->push_back(max);
            stretch->push_back(min);
        }
        any = false;
    }
};

} // namespace

std::vector<PlotStretch> DecimateForPlot(const MonitorRing<MonitorSample>& series, qint64 fromMs,
                                         qint64 toMs, int columns) {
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
    for (std::size_t i = series.LowerBound(fromMs); i < series.Size(); ++i) {
        const MonitorSample& s = series.At(i);
        if (s.Ms > toMs)
            break;
        if (std::isnan(s.Value)) {
            endStretch();
            continue;
        }
        const qint64 index = qMin(qint64((s.Ms - fromMs) / perColumn), qint64(columns - 1));
        if (index != columnIndex) {
            column.FlushInto(&current);
            columnIndex = index;
        }
        column.Add({s.Ms, std::round(double(s.Value) * 100) / 100});
    }
    endStretch();
    return stretches;
}
