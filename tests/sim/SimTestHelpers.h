#pragma once
// Frames as the tool writes them and a collector for the lines a simulator sends.

#include "korvel-sim/DeviceSimulator.h"
#include "protocol/Frame.h"

#include <QObject>
#include <QStringList>

inline QString Frame(int command, int seq, const QStringList& payload = {}) {
    QString text = QStringLiteral("$$%1,%2,").arg(command).arg(seq);
    for (const QString& field : payload)
        text += field + QLatin1Char(',');
    return AddCrcTrailer(text);
}

inline QByteArray Wire(const QString& frame) {
    return frame.toLatin1() + "\r\n";
}

// Collects every line the simulator transmits; each Transmit must be whole lines.
class LineSink : public QObject {
public:
    explicit LineSink(DeviceSimulator& sim) {
        connect(&sim, &DeviceSimulator::Transmit, this, [this](const QByteArray& bytes) {
            ++Chunks;
            if (!bytes.endsWith("\r\n"))
                Broken = true;
            for (const QByteArray& line : bytes.split('\n')) {
                if (!line.isEmpty())
                    Lines.append(QString::fromLatin1(line.chopped(line.endsWith('\r') ? 1 : 0)));
            }
        });
    }
    QStringList Take() {
        QStringList out = Lines;
        Lines.clear();
        return out;
    }
    QStringList Lines;
    int Chunks = 0;
    bool Broken = false;
};
