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

namespace {

QString StampedLine(const QString& text, const QString& prefix, bool noTimeStamp,
                    const QString& stamp) {
    if (noTimeStamp)
        return prefix + QStringLiteral("  ") + text;
    return prefix + QLatin1Char(' ') + stamp + QLatin1Char('\t') + text;
}

} // namespace

QString TrafficLog::FormatLine(const QString& text, const QString& prefix, bool noTimeStamp,
                               const QDateTime& at) {
    return StampedLine(text, prefix, noTimeStamp, noTimeStamp ? QString() : TimeStamp(at));
}

QString TrafficLog::CachedTimeStamp(const QDateTime& at) {
    if (!at.isValid())
        return TimeStamp(at);
    const qint64 msecs = at.toMSecsSinceEpoch();
    // Rounded down, so the milliseconds before the epoch do not share its second.
    const qint64 second = msecs / 1000 - (msecs % 1000 < 0 ? 1 : 0);
    const Qt::TimeSpec spec = at.timeSpec();
    // Local time and UTC follow from the second alone; other clocks carry their own offset.
    const int offset = spec == Qt::LocalTime || spec == Qt::UTC ? 0 : at.offsetFromUtc();
    if (!m_stamp.valid || m_stamp.second != second || m_stamp.spec != spec ||
        m_stamp.offset != offset) {
        m_stamp.date = at.date().toString(QStringLiteral("dd.MM.yyyy"));
        m_stamp.full =
            m_stamp.date + QLatin1Char(' ') + at.time().toString(QStringLiteral("HH:mm:ss"));
        m_stamp.second = second;
        m_stamp.spec = spec;
        m_stamp.offset = offset;
        m_stamp.valid = true;
    }
    // Midnight to the millisecond, as in TimeStamp: not a property of the whole second.
    return at.time() == QTime(0, 0) ? m_stamp.date : m_stamp.full;
}

void TrafficLog::LogTraffic(const QString& text, const QString& prefix, bool noTimeStamp) {
    const QDateTime at = Now();
    const QString line =
        StampedLine(text, prefix, noTimeStamp, noTimeStamp ? QString() : CachedTimeStamp(at));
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
    const QByteArray bytes =
        ToCp1251(CachedTimeStamp(Now()) + QLatin1Char('\t') + line + QStringLiteral("\r\n"));
    const bool written = file.open(QIODevice::WriteOnly | QIODevice::Append) &&
                         file.write(bytes) == bytes.size() && file.flush();
    // Told once per capture file: a full disk must not turn every line into a message.
    if (!written && m_captureFailedFor != CaptureFilePath) {
        m_captureFailedFor = CaptureFilePath;
        if (CaptureFailed)
            CaptureFailed(file.errorString());
    }
    file.close();
}
