#pragma once
// Every line sent or received, and every note about the link, goes through LogTraffic.

#include "protocol/LocalClock.h"

#include <QDateTime>
#include <QString>

#include <functional>

// Line prefixes of the traffic log.
namespace TrafficPrefix {
QString Sent();     // " »»» "
QString Received(); // "«««  "
QString Debug();    // "DBG:"
QString Note();     // five blanks
QString BadCrc();   // "Bad CRC - "
} // namespace TrafficPrefix

class TrafficLog {
public:
    using ViewSink = std::function<void(const QString& line)>;

    void LogTraffic(const QString& text, const QString& prefix, bool noTimeStamp = false);

    // The traffic view attaches itself once it exists; lines logged before go nowhere.
    void AttachView(ViewSink sink) { m_view = std::move(sink); }
    void DetachView() { m_view = nullptr; }

    bool CaptureOn() const { return m_captureOn; }
    void SetCaptureOn(bool on) { m_captureOn = on; }

    // Full path of the capture file; the owner sets it from the settings-folder rule.
    QString CaptureFilePath;
    // A capture line could not be written (told once per capture file); empty: not told.
    std::function<void(const QString& reason)> CaptureFailed;
    // Clock seam: tests pin the time (midnight, fixed stamps).
    std::function<QDateTime()> Now = [] { return LocalNow(); };

    // "dd.MM.yyyy HH:mm:ss", or the date alone at exactly midnight.
    static QString TimeStamp(const QDateTime& at);
    static QString FormatLine(const QString& text, const QString& prefix, bool noTimeStamp,
                              const QDateTime& at);

private:
    void AppendToCapture(const QString& line);
    // TimeStamp through a cache of the current second: formatting dates and times shows in
    // profiles, and a busy link logs many lines a second.
    QString CachedTimeStamp(const QDateTime& at);

    ViewSink m_view;
    QString m_captureFailedFor;
    bool m_captureOn = false;

    struct StampCache {
        bool valid = false;
        qint64 second = 0; // since the epoch, rounded down
        Qt::TimeSpec spec = Qt::LocalTime;
        int offset = 0; // from UTC, for a clock that gives neither local time nor UTC
        QString date;   // "dd.MM.yyyy"
        QString full;   // "dd.MM.yyyy HH:mm:ss"
    };
    StampCache m_stamp;
};
