#pragma once
// The "Monitor" page: a plot of the signal (%) and the supply and battery voltages (V) over
// the last 5 minutes, hour or 24 hours, lamps for the inputs and outputs with the time of
// their last change, min / max / last of each value, Start/Pause, the interval and Export
// CSV. It shows what the status monitor holds and forwards the clicks; it decides nothing.

#include "session/MonitorHistory.h"
#include "session/MonitorPlotData.h"

#include <QWidget>

#include <array>
#include <vector>

class QChart;
class QChartView;
class QComboBox;
class QDateTimeAxis;
class QGroupBox;
class QLabel;
class QLineSeries;
class QPushButton;
class QSpinBox;
class QValueAxis;
class TLed;

class TMonitorPage : public QWidget {
    Q_OBJECT
public:
    explicit TMonitorPage(QWidget* parent = nullptr);

    // The range the plot and the figures cover, ending now.
    qint64 RangeMs() const;
    // Redraws from the history for the chosen range ending at nowMs.
    void ShowHistory(const MonitorHistory& history, qint64 nowMs);
    void ShowOn(bool on);
    void ShowIntervalSeconds(int seconds);
    void Relabel();

    // What the plot draws, for tests and the benchmark.
    QChart* Chart() const { return m_chart; }
    QChartView* ChartView() const { return MonitorChartV; }
    // The lines of one series that hold points (one per stretch).
    std::vector<QLineSeries*> DrawnSeries(MonitorSeries series) const;

signals:
    void StartClicked();
    void PauseClicked();
    void ExportClicked();
    void IntervalChosen(int seconds);
    void RangeChosen();

private:
    void Redraw();
    void ShowSeries(MonitorSeries which, const std::vector<PlotStretch>& stretches);
    QLineSeries* SeriesAt(MonitorSeries which, std::size_t index);
    void ShowLamps();
    void ShowFigures(const std::array<MonitorStats, 3>& stats);
    // The box's list follows the units read; a new unit read is shown at once. The index of
    // the unit shown, -1 before any reading.
    int FollowUnits();
    QString UnitName(int unit) const;

    QChartView* MonitorChartV = nullptr;
    QChart* m_chart = nullptr;
    QDateTimeAxis* TimeAxis = nullptr;
    QValueAxis* SignalAxis = nullptr;
    QValueAxis* VoltAxis = nullptr;
    std::array<std::vector<QLineSeries*>, 3> m_lines;

    QComboBox* MonitorRangeCBox = nullptr;
    // The unit the plot and the figures are of, among the units read in this session.
    QComboBox* MonitorUnitCBox = nullptr;
    QLabel* MonitorIntervalLbl = nullptr;
    QSpinBox* MonitorIntervalSE = nullptr;
    QPushButton* MonitorStartBtn = nullptr;
    QPushButton* MonitorExportBtn = nullptr;
    QGroupBox* MonitorLampsGB = nullptr;
    std::array<TLed*, 4> m_leds{};
    std::array<QLabel*, 4> m_ledNames{};
    std::array<QLabel*, 4> m_changed{};
    QGroupBox* MonitorFiguresGB = nullptr;
    std::array<QLabel*, 3> m_figureNames{};
    std::array<QLabel*, 3> m_figureHeads{};
    std::array<std::array<QLabel*, 3>, 3> m_figures{}; // [series][min, max, last]

    const MonitorHistory* m_history = nullptr;
    int m_latestUnit = -1; // the latest reading's unit when the box last followed it
    qint64 m_nowMs = 0;
    bool m_on = false;
};
