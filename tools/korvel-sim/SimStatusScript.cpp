/*
 * Reads a status script of timed steps and replays them onto a DeviceState. Parse turns text into
 * steps, each a time in milliseconds plus optional values for the keys the line names, and
 * replaces the stored list only when every line is valid. Load reads at most 1 MiB of a file as
 * UTF-8 and parses it. Start records the start time and applies the steps already due; ApplyDue
 * then arms a single-shot timer for the next step's time, so steps keep applying until the list
 * runs out. Start needs a successful Parse or Load first to have steps.
 */
#include "SimStatusScript.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

#include <cmath>

namespace {

// Only exactly "0" or "1" is accepted, and the target is untouched otherwise.
bool ReadFlag(const QString& value, std::optional<bool>* target) {
    if (value == QLatin1String("0"))
        *target = false;
    else if (value == QLatin1String("1"))
        *target = true;
    else
        return false;
    return true;
}

// The C locale makes "12.3" read with a dot whatever the system locale. Values must be finite and
// lie between 0 and 99.99.
bool ReadVolts(const QString& value, std::optional<double>* target) {
    bool ok = false;
    const double v = QLocale::c().toDouble(value, &ok);
    if (!ok || !std::isfinite(v) || v < 0 || v > 99.99)
        return false;
    *target = v;
    return true;
}

} // namespace

bool SimStatusScript::Parse(const QString& text, QString* error) {
    std::vector<Step> steps;
    // All three line endings are accepted. Line numbers in messages count from 1.
    const QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    for (int n = 0; n < lines.size(); ++n) {
        // Everything from the first "#" on is dropped. simplified collapses runs of blanks, so
        // splitting on " " yields no empty words.
        const QString line = lines.at(n).section(QLatin1Char('#'), 0, 0).simplified();
        if (line.isEmpty())
            continue;
        const auto fail = [&](const QString& why) {
            *error = QStringLiteral("status script line %1: %2: '%3'")
                         .arg(n + 1)
                         .arg(why, lines.at(n).trimmed());
            return false;
        };
        const QStringList words = line.split(QLatin1Char(' '));
        bool ok = false;
        const double seconds = QLocale::c().toDouble(words.at(0), &ok);
        if (!ok || !std::isfinite(seconds) || seconds < 0 || seconds > 1e7)
            return fail(QStringLiteral("it must start with the seconds since the start"));
        Step step;
        // Seconds are rounded to the nearest millisecond, so "2.5" gives 2500. Equal times are
        // allowed, and such steps apply in file order.
        step.AtMs = qint64(std::llround(seconds * 1000));
        if (!steps.empty() && step.AtMs < steps.back().AtMs)
            return fail(QStringLiteral("the seconds go back"));
        for (int w = 1; w < words.size(); ++w) {
            // The key is the text before the first "=" and the value is the rest. "in1=" is
            // refused as empty, and "in1=1=2" gives the value "1=2", which ReadFlag refuses.
            const QString key = words.at(w).section(QLatin1Char('='), 0, 0);
            const QString value = words.at(w).section(QLatin1Char('='), 1);
            if (!words.at(w).contains(QLatin1Char('=')) || value.isEmpty())
                return fail(QStringLiteral("'%1' is not key=value").arg(words.at(w)));
            bool good = false;
            if (key == QLatin1String("in1"))
                good = ReadFlag(value, &step.In1);
            else if (key == QLatin1String("in2"))
                good = ReadFlag(value, &step.In2);
            else if (key == QLatin1String("out1"))
                good = ReadFlag(value, &step.Out1);
            else if (key == QLatin1String("out2"))
                good = ReadFlag(value, &step.Out2);
            else if (key == QLatin1String("supply"))
                good = ReadVolts(value, &step.Supply);
            else if (key == QLatin1String("battery"))
                good = ReadVolts(value, &step.Battery);
            else if (key == QLatin1String("signal")) {
                // The signal level is a whole percentage from 0 to 100.
                const int percent = value.toInt(&good);
                good = good && percent >= 0 && percent <= 100;
                if (good)
                    step.Signal = percent;
            } else {
                return fail(QStringLiteral("unknown key '%1' (in1 in2 out1 out2 signal supply "
                                           "battery)")
                                .arg(key));
            }
            if (!good)
                return fail(QStringLiteral("'%1' is no value for %2").arg(value, key));
        }
        steps.push_back(step);
    }
    // Reached only when every line passed. A failed parse leaves the earlier steps in place.
    m_steps = std::move(steps);
    return true;
}

bool SimStatusScript::Load(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error =
            QStringLiteral("cannot read the status script %1: %2").arg(path, file.errorString());
        return false;
    }
    // Only the first 1 MiB is read, so a longer file is parsed cut off at that point.
    return Parse(QString::fromUtf8(file.read(1024 * 1024)), error);
}

// Only the fields the step names are changed, so earlier values hold until a later step sets them.
void SimStatusScript::Apply(const Step& step, DeviceState* s) {
    // A clear bit is active (inputs) or on (outputs): bit 0 the first, bit 1 the second.
    const auto set = [](int* field, int bit, const std::optional<bool>& active) {
        if (!active)
            return;
        if (*active)
            *field &= ~bit;
        else
            *field |= bit;
    };
    set(&s->Inputs, 1, step.In1);
    set(&s->Inputs, 2, step.In2);
    set(&s->Outputs, 1, step.Out1);
    set(&s->Outputs, 2, step.Out2);
    if (step.Signal)
        s->SignalLevel = *step.Signal;
    if (step.Supply)
        s->SupplyVoltage = *step.Supply;
    if (step.Battery)
        s->BatteryVoltage = *step.Battery;
}

void SimStatusScript::Start(DeviceState* state) {
    m_state = state;
    m_next = 0;
    m_startMs = QDateTime::currentMSecsSinceEpoch();
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    // UniqueConnection keeps a second Start from connecting twice. Because Start resets m_next,
    // the script replays from its first step.
    connect(&m_timer, &QTimer::timeout, this, &SimStatusScript::ApplyDue, Qt::UniqueConnection);
    ApplyDue();
}

// Applies every step whose time has passed, several at once if the wake-up came late, then waits
// for the rest of the next step's time, capped at 2^30 ms to fit int. Example: with steps at 0 and
// 1500 ms, Start applies the first step and arms the timer for 1500 ms.
void SimStatusScript::ApplyDue() {
    const qint64 elapsed = QDateTime::currentMSecsSinceEpoch() - m_startMs;
    while (m_next < m_steps.size() && m_steps[m_next].AtMs <= elapsed)
        Apply(m_steps[m_next++], m_state);
    if (m_next < m_steps.size())
        m_timer.start(int(qMin<qint64>(m_steps[m_next].AtMs - elapsed, 1 << 30)));
}
