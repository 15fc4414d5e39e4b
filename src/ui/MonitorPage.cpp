/*
 * Builds the monitor page: a toolbar, a chart with a time axis and two value axes, four lamp rows
 * and a 3×3 grid of min, max and last figures. ShowHistory keeps a pointer to the history and a
 * "now" time, then calls Redraw. Redraw sets the time window from the chosen range and picks a
 * unit through FollowUnits. For each series it decimates the data into stretches, puts each
 * stretch into a line made on demand by SeriesAt, and then refreshes the lamps and figures. Range
 * and unit changes call Redraw again later, so the history passed to ShowHistory must stay alive
 * while the page can redraw. Relabel reloads every text through LoadText.
 */
#include "ui/MonitorPage.h"

#include "resources/StringTable.h"
#include "session/MonitorPlotData.h"
#include "ui/Led.h"
#include "ui/StatusPanel.h"
#include "ui/WidgetNaming.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPen>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QValueAxis>

#include <cmath>
#include <iterator>

namespace {

// Text ids for LoadText. Relabel resolves them again each time it runs, so a language switch
// reaches the button, label, axis and head texts.
constexpr quint16 kStart = 1301;
constexpr quint16 kPause = 1302;
constexpr quint16 kExport = 1303;
// kRangeTexts and kRangeMs run in parallel. Range box entry i shows text kRangeTexts[i] and covers
// kRangeMs[i]: 300 000, 3 600 000 or 86 400 000 ms.
constexpr quint16 kRangeTexts[] = {1304, 1305, 1306};
constexpr qint64 kRangeMs[] = {5LL * 60 * 1000, 60LL * 60 * 1000, 24LL * 60 * 60 * 1000};
constexpr quint16 kInterval = 1307;
constexpr quint16 kSignalAxis = 1308;
constexpr quint16 kVoltAxis = 1309;
constexpr quint16 kFigureHeads[] = {1310, 1311, 1312}; // Min, Max, Last
constexpr quint16 kChanged = 1313;
constexpr quint16 kNoChange = 1314;
constexpr quint16 kSeconds = 1316;
constexpr quint16 kTimeAxis = 1317;
// kSeriesNames and kSeriesColors are indexed by int(MonitorSeries), so their order must match the
// enumerators used as 0, 1 and 2 throughout this file.
constexpr quint16 kSeriesNames[] = {17, 16, 34};   // signal, supply, battery
// Indexed by lamp row 0..3, in the same order as ItemActive and MonitorItem(i).
constexpr quint16 kItemNames[] = {14, 15, 18, 19}; // In 1, In 2, Out 1, Out 2
const QColor kSeriesColors[] = {QColor(0x1f, 0x77, 0xb4), QColor(0xd6, 0x27, 0x28),
                                QColor(0x2c, 0xa0, 0x2c)};
// Used when the plot area is 10 px wide or less. It gives 1000 / 2 = 500 columns for decimation.
constexpr int kFallbackColumns = 1000;
constexpr quint16 kUnitNamed = 2060;
constexpr quint16 kUnitWithoutSerial = 2061;

// Maps item 0..3 to In1, In2, Out1 and Out2 of the reading. Callers pass only 0..3.
bool ItemActive(const MonitorReading& r, int item) {
    const bool states[] = {r.In1, r.In2, r.Out1, r.Out2};
    return states[item];
}

} // namespace

TMonitorPage::TMonitorPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("MonitorPage"));
    auto* column = new QVBoxLayout(this);

    auto* bar = new QHBoxLayout;
    MonitorStartBtn = MakeNamed<QPushButton>("MonitorStartBtn");
    MonitorRangeCBox = MakeNamed<QComboBox>("MonitorRangeCBox");
    // Its texts change with the language: the box follows them.
    MonitorRangeCBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // One empty entry per range. Relabel, called at the end of the constructor, fills in their
    // texts.
    for (std::size_t i = 0; i < std::size(kRangeTexts); ++i)
        MonitorRangeCBox->addItem(QString());
    MonitorIntervalLbl = MakeNamed<QLabel>("MonitorIntervalLbl");
    MonitorIntervalSE = MakeNamed<QSpinBox>("MonitorIntervalSE");
    MonitorIntervalSE->setRange(1, 60);
    // This is set before the valueChanged connection below, so the default of 2 seconds does not
    // emit IntervalChosen.
    MonitorIntervalSE->setValue(2);
    MonitorExportBtn = MakeNamed<QPushButton>("MonitorExportBtn");
    MonitorUnitCBox = MakeNamed<QComboBox>("MonitorUnitCBox");
    MonitorUnitCBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    bar->addWidget(MonitorStartBtn);
    bar->addWidget(MonitorIntervalLbl);
    bar->addWidget(MonitorIntervalSE);
    bar->addWidget(MonitorRangeCBox);
    bar->addWidget(MonitorUnitCBox);
    bar->addStretch(1);
    bar->addWidget(MonitorExportBtn);
    column->addLayout(bar);

    // The chart and its three axes must exist before SeriesAt runs, because each new line is added
    // to the chart and attached to these axes.
    m_chart = new QChart;
    m_chart->legend()->setAlignment(Qt::AlignBottom);
    m_chart->setMargins(QMargins(2, 2, 2, 2));
    TimeAxis = new QDateTimeAxis;
    TimeAxis->setObjectName(QStringLiteral("TimeAxis"));
    TimeAxis->setTickCount(7);
    SignalAxis = new QValueAxis;
    SignalAxis->setObjectName(QStringLiteral("SignalAxis"));
    SignalAxis->setRange(0, 100);
    SignalAxis->setLabelFormat(QStringLiteral("%d"));
    VoltAxis = new QValueAxis;
    VoltAxis->setObjectName(QStringLiteral("VoltAxis"));
    // Only a starting range: Redraw replaces it with at least 0..8 V.
    VoltAxis->setRange(0, 16);
    VoltAxis->setLabelFormat(QStringLiteral("%d"));
    m_chart->addAxis(TimeAxis, Qt::AlignBottom);
    m_chart->addAxis(SignalAxis, Qt::AlignLeft);
    m_chart->addAxis(VoltAxis, Qt::AlignRight);
    MonitorChartV = MakeNamed<QChartView>("MonitorChartV", m_chart);
    MonitorChartV->setRenderHint(QPainter::Antialiasing, false);
    MonitorChartV->setMinimumHeight(220);
    for (int s = 0; s < 3; ++s)
        SeriesAt(MonitorSeries(s), 0); // the legend shows all three from the start
    column->addWidget(MonitorChartV, 1);

    auto* lower = new QHBoxLayout;
    MonitorLampsGB = MakeNamed<QGroupBox>("MonitorLampsGB");
    auto* lamps = new QGridLayout(MonitorLampsGB);
    const char* ledNames[] = {"MonIn1Led", "MonIn2Led", "MonOut1Led", "MonOut2Led"};
    const char* changedNames[] = {"MonIn1ChangedLbl", "MonIn2ChangedLbl", "MonOut1ChangedLbl",
                                  "MonOut2ChangedLbl"};
    // Grid row i holds the lamp (column 0), the item name (column 1) and the last-change text
    // (column 2).
    for (int i = 0; i < 4; ++i) {
        m_leds[i] = MakeNamed<TLed>(ledNames[i]);
        // The colours of the In/Out page's state panels: red while active or on.
        m_leds[i]->SetColours(PanelColour::Active(), PanelColour::Inactive());
        m_leds[i]->SetKnown(false); // grey until the first reading tells the state
        m_ledNames[i] = new QLabel;
        m_changed[i] = MakeNamed<QLabel>(changedNames[i]);
        lamps->addWidget(m_leds[i], i, 0);
        lamps->addWidget(m_ledNames[i], i, 1);
        lamps->addWidget(m_changed[i], i, 2);
    }
    lamps->setColumnStretch(2, 1);
    lower->addWidget(MonitorLampsGB, 1);

    MonitorFiguresGB = MakeNamed<QGroupBox>("MonitorFiguresGB");
    auto* figures = new QGridLayout(MonitorFiguresGB);
    const char* figureNames[3][3] = {{"MonSignalMinLbl", "MonSignalMaxLbl", "MonSignalLastLbl"},
                                     {"MonSupplyMinLbl", "MonSupplyMaxLbl", "MonSupplyLastLbl"},
                                     {"MonBatteryMinLbl", "MonBatteryMaxLbl", "MonBatteryLastLbl"}};
    // Row 0 holds the Min, Max and Last heads in columns 1..3. Rows 1..3 hold one series each,
    // with its name in column 0.
    for (int c = 0; c < 3; ++c) {
        m_figureHeads[c] = new QLabel;
        figures->addWidget(m_figureHeads[c], 0, c + 1, Qt::AlignRight);
    }
    for (int s = 0; s < 3; ++s) {
        m_figureNames[s] = new QLabel;
        figures->addWidget(m_figureNames[s], s + 1, 0);
        for (int c = 0; c < 3; ++c) {
            m_figures[s][c] = MakeNamed<QLabel>(figureNames[s][c]);
            figures->addWidget(m_figures[s][c], s + 1, c + 1, Qt::AlignRight);
        }
    }
    lower->addWidget(MonitorFiguresGB, 1);
    column->addLayout(lower);

    // One button serves both actions. m_on changes only through ShowOn, so the button's meaning
    // follows what the owner reports back, not the click itself.
    connect(MonitorStartBtn, &QPushButton::clicked, this, [this] {
        if (m_on)
            emit PauseClicked();
        else
            emit StartClicked();
    });
    connect(MonitorExportBtn, &QPushButton::clicked, this, &TMonitorPage::ExportClicked);
    connect(MonitorIntervalSE, qOverload<int>(&QSpinBox::valueChanged), this,
            &TMonitorPage::IntervalChosen);
    // Redraws at once from the stored history, then tells listeners. Before any ShowHistory, only
    // the time axis changes.
    connect(MonitorRangeCBox, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] {
        Redraw();
        emit RangeChosen();
    });
    // activated fires only on the operator's choice, not on setCurrentIndex, so FollowUnits can
    // select a unit inside Redraw without starting another Redraw.
    connect(MonitorUnitCBox, qOverload<int>(&QComboBox::activated), this, [this] { Redraw(); });
    Relabel();
}

qint64 TMonitorPage::RangeMs() const {
    // qBound turns an empty box's index of -1 into 0, the 5-minute range.
    const int index = qBound(0, MonitorRangeCBox->currentIndex(), int(std::size(kRangeMs)) - 1);
    return kRangeMs[index];
}

// Lines are made lazily up to index and never removed, so each series keeps as many lines as the
// most stretches it has ever drawn. Each line is attached to the time axis and to the signal or
// volt axis.
QLineSeries* TMonitorPage::SeriesAt(MonitorSeries which, std::size_t index) {
    auto& lines = m_lines[std::size_t(which)];
    while (lines.size() <= index) {
        auto* line = new QLineSeries;
        // A one-pixel cosmetic pen takes the painter's fast path: a day of points stays
        // within a frame's time.
        QPen pen(kSeriesColors[int(which)], 1);
        pen.setCosmetic(true);
        line->setPen(pen);
        m_chart->addSeries(line);
        line->attachAxis(TimeAxis);
        line->attachAxis(which == MonitorSeries::Signal ? SignalAxis : VoltAxis);
        // One legend entry per value, not per stretch.
        if (!lines.empty()) {
            for (QLegendMarker* marker : m_chart->legend()->markers(line))
                marker->setVisible(false);
        }
        lines.push_back(line);
    }
    return lines[index];
}

// Lines left from earlier, larger draws are cleared rather than deleted. Only lines with points
// count as drawn.
std::vector<QLineSeries*> TMonitorPage::DrawnSeries(MonitorSeries series) const {
    std::vector<QLineSeries*> drawn;
    for (QLineSeries* line : m_lines[std::size_t(series)]) {
        if (line->count() > 0)
            drawn.push_back(line);
    }
    return drawn;
}

void TMonitorPage::ShowHistory(const MonitorHistory& history, qint64 nowMs) {
    m_history = &history;
    m_nowMs = nowMs;
    Redraw();
}

void TMonitorPage::Redraw() {
    // A nowMs of 0 falls back to the wall clock. Example: 1-hour range with now at 10:00 gives an
    // axis from 09:00 to 10:00, labelled HH:mm. Only the 5-minute range shows seconds.
    const qint64 toMs = m_nowMs > 0 ? m_nowMs : QDateTime::currentMSecsSinceEpoch();
    const qint64 fromMs = toMs - RangeMs();
    TimeAxis->setRange(QDateTime::fromMSecsSinceEpoch(fromMs),
                       QDateTime::fromMSecsSinceEpoch(toMs));
    TimeAxis->setFormat(RangeMs() > kRangeMs[0] ? QStringLiteral("HH:mm")
                                                : QStringLiteral("HH:mm:ss"));
    if (!m_history)
        return;
    const int plotWidth = int(m_chart->plotArea().width());
    // A minimum and a maximum per two pixels: never more points than the plot is wide.
    const int columns = (plotWidth > 10 ? plotWidth : kFallbackColumns) / 2;
    // One unit's lines and figures at a time, named above the plot: figures of two units
    // mixed would describe neither.
    const int unit = FollowUnits();
    // With no unit (-1), the title is empty and every series gets no stretches, so ShowSeries
    // clears all lines.
    m_chart->setTitle(unit >= 0 ? UnitName(unit) : QString());
    std::array<MonitorStats, 3> stats;
    for (int s = 0; s < 3; ++s) {
        const MonitorSeries which = MonitorSeries(s);
        const std::vector<PlotStretch> stretches =
            unit >= 0 ? DecimateForPlot(m_history->Series(which), fromMs, toMs, columns, unit)
                      : std::vector<PlotStretch>();
        ShowSeries(which, stretches);
        stats[std::size_t(s)] = PlotStats(stretches, m_history->Series(which), toMs, unit);
    }
    // The volt axis fits the higher of the two voltages, in steps of 4 V so its four
    // intervals stay whole volts.
    double top = 8;
    for (MonitorSeries v : {MonitorSeries::Supply, MonitorSeries::Battery}) {
        if (stats[std::size_t(v)].Any)
            top = qMax(top, 4 * std::ceil((stats[std::size_t(v)].Max + 0.5) / 4));
    }
    VoltAxis->setRange(0, top);
    ShowLamps();
    ShowFigures(stats);
}

// More box entries than units means the history was cleared. Resetting m_latestUnit then makes the
// next latest unit get selected. New units are appended by index. A change of LatestUnit selects
// that unit; otherwise the operator's choice stays. The result is -1 while the box is empty.
int TMonitorPage::FollowUnits() {
    const std::vector<QString>& units = m_history->Units();
    // Cleared history: the list starts again.
    if (MonitorUnitCBox->count() > int(units.size())) {
        MonitorUnitCBox->clear();
        m_latestUnit = -1;
    }
    for (int i = MonitorUnitCBox->count(); i < int(units.size()); ++i)
        MonitorUnitCBox->addItem(UnitName(i));
    // Another unit connected: its own figures from its first reading on. An earlier unit the
    // operator chose stays in view while the same unit goes on being read.
    const int latest = m_history->LatestUnit();
    if (latest != m_latestUnit) {
        m_latestUnit = latest;
        MonitorUnitCBox->setCurrentIndex(latest);
    }
    return MonitorUnitCBox->currentIndex();
}

QString TMonitorPage::UnitName(int unit) const {
    // at() requires unit < Units().size(). Callers pass box indices, which FollowUnits keeps in
    // step with Units(). A serial that is empty or all whitespace uses the kUnitWithoutSerial text
    // instead.
    const QString serial =
        m_history ? QString(m_history->Units().at(std::size_t(unit))).trimmed() : QString();
    return LoadText(kUnitNamed).arg(serial.isEmpty() ? LoadText(kUnitWithoutSerial) : serial);
}

void TMonitorPage::ShowSeries(MonitorSeries which, const std::vector<PlotStretch>& stretches) {
    // Line i holds stretch i. replace() swaps in the whole point list in one call.
    for (std::size_t i = 0; i < stretches.size(); ++i) {
        QList<QPointF> points;
        points.reserve(qsizetype(stretches[i].size()));
        for (const PlotPoint& p : stretches[i])
            points.append(QPointF(double(p.Ms), p.Value));
        SeriesAt(which, i)->replace(points);
    }
    auto& lines = m_lines[std::size_t(which)];
    // Surplus lines are cleared only when they hold points, so lines that are already empty are
    // left untouched.
    for (std::size_t i = stretches.size(); i < lines.size(); ++i) {
        if (lines[i]->count() > 0)
            lines[i]->clear();
    }
}

void TMonitorPage::ShowLamps() {
    // With no reading, each lamp is unlit and marked unknown (grey). A LastChange of 0 or less
    // shows the no-change text.
    const bool any = m_history->HasReading();
    const MonitorReading last = any ? m_history->LastReading() : MonitorReading();
    for (int i = 0; i < 4; ++i) {
        m_leds[i]->SetLit(any && ItemActive(last, i));
        m_leds[i]->SetKnown(any);
        const qint64 at = m_history->LastChange(MonitorItem(i));
        m_changed[i]->setText(
            at > 0 ? LoadText(kChanged).arg(QDateTime::fromMSecsSinceEpoch(at).toString(
                         QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                   : LoadText(kNoChange));
    }
}

void TMonitorPage::ShowFigures(const std::array<MonitorStats, 3>& all) {
    for (int s = 0; s < 3; ++s) {
        const MonitorStats& stats = all[std::size_t(s)];
        // values[] follows the column order of the heads: min, max, last.
        const double values[] = {stats.Min, stats.Max, stats.Last};
        for (int c = 0; c < 3; ++c) {
            QString text = QStringLiteral("-");
            if (stats.Any) {
                // A series without data shows "-". The signal is rounded to a whole percent, e.g.
                // 73.6 → "74 %". Voltages keep two decimals, e.g. 12.3456 → "12.35 V".
                text = s == 0 ? QString::number(qRound(values[c])) + QStringLiteral(" %")
                              : QString::number(values[c], 'f', 2) + QStringLiteral(" V");
            }
            m_figures[s][c]->setText(text);
        }
    }
}

void TMonitorPage::ShowOn(bool on) {
    m_on = on;
    MonitorStartBtn->setText(LoadText(on ? kPause : kStart));
}

void TMonitorPage::ShowIntervalSeconds(int seconds) {
    // Blocks valueChanged, so a value coming from the session is not sent back as IntervalChosen.
    const QSignalBlocker quiet(MonitorIntervalSE);
    MonitorIntervalSE->setValue(seconds);
}

void TMonitorPage::Relabel() {
    ShowOn(m_on);
    MonitorExportBtn->setText(LoadText(kExport));
    // The box holds exactly std::size(kRangeTexts) entries from the constructor, so index i is in
    // range.
    for (int i = 0; i < MonitorRangeCBox->count(); ++i)
        MonitorRangeCBox->setItemText(i, LoadText(kRangeTexts[i]));
    MonitorIntervalLbl->setText(LoadText(kInterval));
    MonitorIntervalSE->setSuffix(LoadText(kSeconds));
    TimeAxis->setTitleText(LoadText(kTimeAxis));
    SignalAxis->setTitleText(LoadText(kSignalAxis));
    VoltAxis->setTitleText(LoadText(kVoltAxis));
    for (int s = 0; s < 3; ++s) {
        for (QLineSeries* line : m_lines[std::size_t(s)])
            line->setName(LoadText(kSeriesNames[s]));
    }
    for (int i = 0; i < 4; ++i)
        m_ledNames[i]->setText(LoadText(kItemNames[i]));
    for (int c = 0; c < 3; ++c)
        m_figureHeads[c]->setText(LoadText(kFigureHeads[c]));
    for (int s = 0; s < 3; ++s)
        m_figureNames[s]->setText(LoadText(kSeriesNames[s]));
    // Unit names are rebuilt here. Redraw then also renews the chart title, but only once a
    // history has been shown.
    for (int i = 0; i < MonitorUnitCBox->count(); ++i)
        MonitorUnitCBox->setItemText(i, UnitName(i));
    if (m_history)
        Redraw();
}
