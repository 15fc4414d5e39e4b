#pragma once
// A status that changes on a schedule. Each line is "<seconds> key=value ...": from that
// many seconds after the start on, the values given hold until a later line changes them.
// Keys: in1, in2 (1 = input active, 0 = not), out1, out2 (1 = output on, 0 = off), signal
// (percent, 0 to 100), supply and battery (volts). Seconds may have decimals and never go
// back; "#" starts a comment; blank lines are skipped.

#include "DeviceState.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <optional>
#include <vector>

class SimStatusScript : public QObject {
    Q_OBJECT
public:
    struct Step {
        qint64 AtMs = 0;
        std::optional<bool> In1, In2, Out1, Out2;
        std::optional<int> Signal;
        std::optional<double> Supply, Battery;
    };

    using QObject::QObject;

    // False with a message naming the line (and nothing kept) when a line is not valid.
    bool Parse(const QString& text, QString* error);
    bool Load(const QString& path, QString* error);
    const std::vector<Step>& Steps() const { return m_steps; }

    // Applies the steps to the state on their schedule, counted from now.
    void Start(DeviceState* state);
    static void Apply(const Step& step, DeviceState* state);

private:
    void ApplyDue();

    std::vector<Step> m_steps;
    DeviceState* m_state = nullptr;
    std::size_t m_next = 0;
    qint64 m_startMs = 0;
    QTimer m_timer;
};
