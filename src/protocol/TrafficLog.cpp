#include "protocol/TrafficLog.h"

#include "protocol/Cp1251.h"

#include <QFile>

namespace TrafficPrefix {
QString Sent() {
    return QStringLiteral(" \u00BB\u00BB\u00BB ");
}
QString Received() {
    return QStringLiteral("\u00AB\u00AB\u00AB  ");
}
QString Debug() {
    return QStringLiteral("DBG:");
}
QString Note() {
    return QStringLiteral("     ");
}
QString BadCrc() {
    return QStringLiteral("Bad CRC - ");
}
} // namespace TrafficPrefix

QString TrafficLog::TimeStamp(const QDateTime& at) {
    const QString date = at.date().toString(QStringLiteral("dd.MM.yyyy"));
    if (at.time() == QTime(0, 0))
        return date;
    return date + QLatin1Char(' ') + at.time().toString(QStringLiteral("HH:mm:ss"));
}

QString TrafficLog::FormatLine(const QString& text, const QString& prefix, bool noTimeStamp,
                               const QDateTime& at) {
    if (noTimeStamp)
        return prefix + QStringLiteral("  ") + text;
    return prefix + QLatin1Char(' ') + TimeStamp(at) + QLatin1Char('\t') + text;
}

void TrafficLog::LogTraffic(const QString& text, const QString& prefix, bool noTimeStamp) {
    const QString line = FormatLine(text, prefix, noTimeStamp, Now());
    if (m_view)
        m_view(line);
    if (m_captureOn)
        AppendToCapture(line);
}

void TrafficLog::AppendToCapture(const QString& line) {
    if (CaptureFilePath.isEmpty())
        return;
    // Opened and closed per record so every line is on disk when LogTraffic returns.
    QFile file(CaptureFilePath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    file.write(ToCp1251(TimeStamp(Now()) + QLatin1Char('\t') + line + QStringLiteral("\r\n")));
    file.close();
}
