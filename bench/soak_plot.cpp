// Draws a soak's CSV (bench/soak) as one image, the window's RSS, open descriptors, threads
// and CPU against the minute with the injected faults marked, and prints the figures the soak
// is judged by: growth after the first minutes, descriptors' range, failed reads and boxes
// against the faults, reconnects.
//
//   soak_plot CSV [CSV...] --png FILE [--settle MINUTES]
//
// Several CSVs (a serial and a USB soak, say) draw as several lines in each chart.

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QFile>
#include <QGridLayout>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPixmap>
#include <QScatterSeries>
#include <QTextStream>
#include <QValueAxis>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <map>
#include <vector>

namespace {

// One CSV row. Value returns 0 for a column the row lacks, so absent columns count as zero in the
// figures and the charts.
struct Sample {
    double minute = 0;
    std::map<QString, double> values;
    double Value(const QString& column) const {
        const auto found = values.find(column);
        return found == values.end() ? 0 : found->second;
    }
};

// The link holds the link cell of the last complete row read. The samples keep file order.
struct Soak {
    QString name;
    QString link;
    std::vector<Sample> samples;
};

// Fails, with a message in error, when the file cannot be opened, its header lacks minute or
// rss_kb, or it has no complete rows. Cells are split on every comma, with no quoting.
bool ReadCsv(const QString& path, Soak& soak, QString& error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        error = QStringLiteral("cannot read %1").arg(path);
        return false;
    }
    QTextStream in(&file);
    const QStringList header = in.readLine().split(QLatin1Char(','));
    if (!header.contains(QStringLiteral("minute")) || !header.contains(QStringLiteral("rss_kb"))) {
        error = QStringLiteral("%1 is not a soak's CSV").arg(path);
        return false;
    }
    // The name is the part after the last slash, which is the file name.
    soak.name = path.section(QLatin1Char('/'), -1);
    while (!in.atEnd()) {
        const QStringList cells = in.readLine().split(QLatin1Char(','));
        if (cells.size() != header.size())
            continue; // a sample cut short by a killed soak
        Sample sample;
        for (qsizetype i = 0; i < header.size(); ++i) {
            if (header[i] == QStringLiteral("link")) {
                soak.link = cells[i];
                continue;
            }
            sample.values[header[i]] = cells[i].toDouble();
        }
        // Rows are not sorted; the filters and the cap search below take them in file order.
        sample.minute = sample.Value(QStringLiteral("minute"));
        soak.samples.push_back(sample);
    }
    if (soak.samples.empty()) {
        error = QStringLiteral("%1 holds no samples").arg(path);
        return false;
    }
    return true;
}

// Least-squares slope of column y against column x over the samples of minutes [from, until);
// false when they are too few to tell one.
bool Slope(const Soak& soak, const QString& x, const QString& y, double from, double until,
           double* slope) {
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const Sample& s : soak.samples) {
        if (s.minute < from || s.minute >= until)
            continue;
        const double a = s.Value(x), b = s.Value(y);
        n += 1, sx += a, sy += b, sxx += a * a, sxy += a * b;
    }
    // d = n·Σx² − (Σx)² is zero when every x is equal, and then no slope exists. For minutes 0, 1,
    // 2 with rss 100, 110, 120: n=3, Σx=3, Σy=330, Σx²=5, Σxy=350, d=6, slope=(1050−990)/6=10 kB a
    // minute.
    const double d = n * sxx - sx * sx;
    if (n < 2 || d == 0)
        return false;
    *slope = (n * sxy - sx * sy) / d;
    return true;
}

// The RSS trend in MB an hour from minute `from` on (0 when it cannot be told).
double RssMbPerHour(const Soak& soak, double from) {
    // Stays 0 when Slope fails, which is what the caller prints.
    double perMinute = 0;
    Slope(soak, QStringLiteral("minute"), QStringLiteral("rss_kb"), from, 1e300, &perMinute);
    // kB a minute × 60 / 1024 gives MB an hour, so 10 kB a minute is about +0.59 MB/h.
    return perMinute * 60 / 1024;
}

// When no sample is at or after `from`, low stays 1e300 and high stays -1e300.
void Range(const Soak& soak, const QString& column, double from, double& low, double& high) {
    low = 1e300;
    high = -1e300;
    for (const Sample& s : soak.samples) {
        if (s.minute < from)
            continue;
        low = std::min(low, s.Value(column));
        high = std::max(high, s.Value(column));
    }
}

void PrintFigures(const Soak& soak, double settle) {
    // ReadCsv has made sure there is at least one sample.
    const Sample& last = soak.samples.back();
    // With settle at 10 and a soak of 8 minutes, every figure covers the whole run.
    if (last.minute <= settle)
        settle = 0; // a short try: figures over all of it
    // The last sample at or before settle, or the first sample when every sample is later.
    const Sample* atSettle = &soak.samples.front();
    for (const Sample& s : soak.samples)
        if (s.minute <= settle)
            atSettle = &s;
    double fdLow, fdHigh, thLow, thHigh, rssLow, rssHigh, cpuLow, cpuHigh;
    Range(soak, QStringLiteral("fds"), settle, fdLow, fdHigh);
    Range(soak, QStringLiteral("threads"), settle, thLow, thHigh);
    Range(soak, QStringLiteral("rss_kb"), settle, rssLow, rssHigh);
    Range(soak, QStringLiteral("cpu_percent"), settle, cpuLow, cpuHigh);
    // The CPU average covers every sample, including those before settle; only the range starts at
    // settle.
    double cpuSum = 0;
    for (const Sample& s : soak.samples)
        cpuSum += s.Value(QStringLiteral("cpu_percent"));
    const double rssSlope = RssMbPerHour(soak, settle);
    std::printf("%s (%s link), %.1f minutes, %zu samples\n", qPrintable(soak.name),
                qPrintable(soak.link), last.minute, soak.samples.size());
    // End-to-end growth is (rss at the end − rss at settle) / 1024 / minutes × 60. For 200000 kB
    // at minute 10 and 206144 kB at minute 70, that is 6 MB over 60 minutes, or +6 MB/h. Equal
    // minutes print 0 instead of dividing by zero.
    std::printf("  RSS: %.1f MB at minute %.0f, %.1f MB at the end; %.1f-%.1f MB after minute "
                "%.0f; trend %+.2f MB/h (least squares after minute %.0f), end-to-end %+.2f "
                "MB/h\n",
                atSettle->Value(QStringLiteral("rss_kb")) / 1024, atSettle->minute,
                last.Value(QStringLiteral("rss_kb")) / 1024, rssLow / 1024, rssHigh / 1024, settle,
                rssSlope, settle,
                last.minute > atSettle->minute ? (last.Value(QStringLiteral("rss_kb")) -
                                                  atSettle->Value(QStringLiteral("rss_kb"))) /
                                                     1024 / (last.minute - atSettle->minute) * 60
                                               : 0.0);
    // The traffic view holds its newest lines up to its cap: until the cap is reached the RSS
    // grows with them. The trend from the cap on is what is left of any other growth.
    const QString view = QStringLiteral("view_lines");
    // Only soaks whose first sample has a view_lines column get this block.
    if (soak.samples.front().values.count(view) != 0) {
        double capAt = -1;
        // The cap is taken as the first sample whose line count is lower than the one before.
        // capAt stays -1 when the count never drops.
        for (std::size_t i = 1; i < soak.samples.size(); ++i)
            if (soak.samples[i].Value(view) < soak.samples[i - 1].Value(view)) {
                capAt = soak.samples[i].minute;
                break;
            }
        // RSS against the lines held, before the cap: the memory a line costs.
        double kbPerLine = 0;
        std::printf("  traffic view: %.0f lines at the end\n", last.Value(view));
        // The slope of rss_kb against the lines held is in kB a line, and × 1024 gives bytes. It
        // covers settle up to the cap, or to the end when no cap was seen.
        if (Slope(soak, view, QStringLiteral("rss_kb"), settle, capAt >= 0 ? capAt : 1e300,
                  &kbPerLine))
            std::printf("  about %.0f bytes of RSS per line held (after minute %.0f%s)\n",
                        kbPerLine * 1024, settle, capAt >= 0 ? ", before the cap" : "");
        if (capAt >= 0) {
            // The later of the cap and settle, so the warm-up minutes stay out of the trend.
            const double from = std::max(capAt, settle);
            std::printf("  cap reached at minute %.0f; RSS trend from then on %+.2f MB/h\n", capAt,
                        RssMbPerHour(soak, from));
        } else {
            std::printf("  cap not reached\n");
        }
    }
    std::printf("  descriptors %.0f-%.0f, threads %.0f-%.0f after minute %.0f\n", fdLow, fdHigh,
                thLow, thHigh, settle);
    std::printf("  CPU %.2f %% of a core on average, %.2f-%.2f %% per sample after minute %.0f\n",
                cpuSum / double(soak.samples.size()), cpuLow, cpuHigh, settle);
    // These counts come from the last sample alone.
    std::printf("  monitor readings %.0f; whole reads %.0f done, %.0f failed; faults %.0f, "
                "reconnects %.0f; boxes %.0f, of them errors or warnings %.0f; connected at the "
                "end: %s\n",
                last.Value(QStringLiteral("readings")), last.Value(QStringLiteral("reads_done")),
                last.Value(QStringLiteral("reads_failed")), last.Value(QStringLiteral("hangups")),
                last.Value(QStringLiteral("reopens")), last.Value(QStringLiteral("boxes")),
                last.Value(QStringLiteral("error_boxes")),
                last.Value(QStringLiteral("connected")) != 0 ? "yes" : "no");
}

// Builds one chart of a column, multiplied by scale, with one line per soak on shared axes. When
// markFaults is set, a dot marks each sample where hangups went up.
QChartView* Chart(const std::vector<Soak>& soaks, const QString& title, const QString& column,
                  double scale, bool markFaults) {
    auto* chart = new QChart;
    chart->setTitle(title);
    auto* x = new QValueAxis;
    x->setTitleText(QStringLiteral("minute"));
    x->setLabelFormat(QStringLiteral("%.0f"));
    auto* y = new QValueAxis;
    y->setLabelFormat(QStringLiteral("%.1f"));
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    // end starts at 1, so the x axis spans at least minutes 0 to 1.
    double low = 1e300, high = -1e300, end = 1;
    // One colour per soak in every chart; a fault shows as a dot on its soak's line.
    static const QColor colours[] = {QColor(0x1f, 0x77, 0xb4), QColor(0xd6, 0x27, 0x28),
                                     QColor(0x2c, 0xa0, 0x2c), QColor(0x94, 0x67, 0xbd)};
    for (std::size_t index = 0; index < soaks.size(); ++index) {
        const Soak& soak = soaks[index];
        // Colours cycle over the four, so a fifth soak reuses the first soak's colour.
        const QColor colour = colours[index % std::size(colours)];
        auto* line = new QLineSeries;
        line->setColor(colour);
        line->setName(QString(soak.name).remove(QStringLiteral(".csv")));
        auto* faults = new QScatterSeries;
        faults->setName(QStringLiteral("%1: fault injected").arg(line->name()));
        faults->setMarkerSize(9);
        faults->setColor(colour);
        faults->setBorderColor(Qt::black);
        // Starting from 0, a first sample that already shows hangups also gets a dot.
        double faultsBefore = 0;
        for (const Sample& s : soak.samples) {
            const double value = s.Value(column) * scale;
            line->append(s.minute, value);
            low = std::min(low, value);
            high = std::max(high, value);
            end = std::max(end, s.minute);
            const double faultsNow = s.Value(QStringLiteral("hangups"));
            // The dot sits on the line's own value at that minute.
            if (faultsNow > faultsBefore)
                faults->append(s.minute, value);
            faultsBefore = faultsNow;
        }
        chart->addSeries(line);
        line->attachAxis(x);
        line->attachAxis(y);
        if (markFaults && faults->count() > 0) {
            chart->addSeries(faults);
            faults->attachAxis(x);
            faults->attachAxis(y);
            // The dots explain themselves in the title, so their legend entries are hidden.
            for (QLegendMarker* marker : chart->legend()->markers(faults))
                marker->setVisible(false);
        } else {
            // A series that was never added to the chart is not owned by it, so it is deleted
            // here.
            delete faults;
        }
    }
    // A flat line gets some room so it reads as flat, not as noise blown up to the full height.
    const double pad = std::max((high - low) * 0.1, std::max(std::abs(high) * 0.05, 1.0));
    y->setRange(std::max(0.0, low - pad), high + pad);
    x->setRange(0, end);
    auto* view = new QChartView(chart);
    view->setRenderHint(QPainter::Antialiasing);
    return view;
}

} // namespace

int main(int argc, char** argv) {
    // Draws without a display unless a platform was chosen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString png;
    double settle = 10;
    std::vector<Soak> soaks;
    // --png and --settle take the next argument; anything else is a CSV. A trailing --png with no
    // value is read as a CSV path and fails.
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QStringLiteral("--png") && i + 1 < args.size()) {
            png = args[++i];
        } else if (args[i] == QStringLiteral("--settle") && i + 1 < args.size()) {
            settle = args[++i].toDouble();
        } else {
            Soak soak;
            QString error;
            // The first unreadable CSV stops the run with exit code 1.
            if (!ReadCsv(args[i], soak, error)) {
                std::fprintf(stderr, "%s\n", qPrintable(error));
                return 1;
            }
            soaks.push_back(soak);
        }
    }
    if (soaks.empty()) {
        std::fprintf(stderr, "usage: soak_plot CSV [CSV...] [--png FILE] [--settle MINUTES]\n");
        return 2;
    }
    for (const Soak& soak : soaks)
        PrintFigures(soak, settle);
    // Without --png, only the figures are printed.
    if (png.isEmpty())
        return 0;

    QWidget page;
    auto* grid = new QGridLayout(&page);
    grid->addWidget(Chart(soaks, QStringLiteral("Resident memory (MB); dots: a fault injected"),
                          QStringLiteral("rss_kb"), 1.0 / 1024, true),
                    0, 0);
    grid->addWidget(Chart(soaks, QStringLiteral("Open file descriptors; dots: a fault injected"),
                          QStringLiteral("fds"), 1, true),
                    0, 1);
    grid->addWidget(Chart(soaks, QStringLiteral("Threads"), QStringLiteral("threads"), 1, false), 1,
                    0);
    grid->addWidget(Chart(soaks, QStringLiteral("CPU (% of one core, per sample)"),
                          QStringLiteral("cpu_percent"), 1, false),
                    1, 1);
    // The traffic-view chart depends on the first soak's first sample only. It spans both columns
    // of a third row.
    if (soaks.front().samples.front().values.count(QStringLiteral("view_lines")) != 0)
        grid->addWidget(Chart(soaks, QStringLiteral("Lines held by the traffic view (thousands)"),
                              QStringLiteral("view_lines"), 1.0 / 1000, false),
                        2, 0, 1, 2);
    // A third row gets a taller page.
    page.resize(1600, grid->rowCount() > 2 ? 1400 : 1000);
    page.show();
    // Showing and processing events lays out and paints the charts before grab renders them.
    app.processEvents();
    // The image format follows the file's suffix.
    if (!page.grab().save(png)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(png));
        return 1;
    }
    std::printf("plot in %s\n", qPrintable(png));
    return 0;
}
