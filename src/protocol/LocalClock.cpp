#include "protocol/LocalClock.h"

namespace {

struct OffsetCache {
    bool valid = false;
    qint64 minute = 0; // since the epoch, rounded down
    int offset = 0;    // seconds ahead of UTC
};

qint64 MinuteOf(qint64 msecs) {
    // Rounded down, so the instants before the epoch do not share its minute.
    return msecs / 60000 - (msecs % 60000 < 0 ? 1 : 0);
}

} // namespace

QDateTime LocalDateTime(qint64 msecsSinceEpoch) {
    // One per thread: sessions may run side by side.
    thread_local OffsetCache cache;
    const qint64 minute = MinuteOf(msecsSinceEpoch);
    if (!cache.valid || cache.minute != minute) {
        cache.offset = QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch).offsetFromUtc();
        cache.minute = minute;
        cache.valid = true;
    }
    return QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch, Qt::OffsetFromUTC, cache.offset);
}

QDateTime LocalNow() {
    return LocalDateTime(QDateTime::currentMSecsSinceEpoch());
}
