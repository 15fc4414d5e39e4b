#include "protocol/SequenceStore.h"
#include "resources/PrivateFolder.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRandomGenerator>
#include <QSaveFile>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

// "65535\n" with room for a CR or blanks; anything longer is not a record of ours.
constexpr qint64 kMaxRecordBytes = 16;

bool ParseRecord(const QByteArray& bytes, quint16* next) {
    const QByteArray text = bytes.trimmed();
    if (text.isEmpty() || text.size() > 5)
        return false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    bool ok = false;
    const uint value = text.toUInt(&ok);
    if (!ok || value > 0xFFFF)
        return false;
    *next = quint16(value);
    return true;
}

} // namespace

SequenceStore::SequenceStore() : m_path(DefaultPath()) {}

SequenceStore::SequenceStore(const QString& recordPath) : m_path(recordPath) {}

QString SequenceStore::DefaultPath() {
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // Relative values are to be ignored: they would depend on the working folder.
    if (state.isEmpty() || QDir::isRelativePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/korvel-service/sequence");
}

quint16 SequenceStore::RandomStart() {
    return quint16(QRandomGenerator::global()->bounded(1, 0x10000));
}

quint16 SequenceStore::LoadNext() const {
    QFile file(m_path);
    // A FIFO or device at the path would block or never end; only a plain file is a record.
    if (!QFileInfo(m_path).isFile() || !file.open(QIODevice::ReadOnly))
        return RandomStart();
    const QByteArray bytes = file.read(kMaxRecordBytes + 1);
    quint16 next = 0;
    if (bytes.size() > kMaxRecordBytes || !ParseRecord(bytes, &next))
        return RandomStart();
    return next;
}

bool SequenceStore::Save(quint16 next) const {
    const QFileInfo info(m_path);
    const QString folder = info.absolutePath();
    if (!MakePrivateFolder(folder))
        return false;
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
#ifdef Q_OS_UNIX
    // The temporary file becomes the record: restrict it before anything is in it.
    if (::fchmod(file.handle(), S_IRUSR | S_IWUSR) != 0) {
        file.cancelWriting();
        return false;
    }
#endif
    const QByteArray record = QByteArray::number(next) + '\n';
    if (file.write(record) != record.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool SequenceStore::SaveFurthest(quint16 start, quint16 next) const {
    if (!MakePrivateFolder(QFileInfo(m_path).absolutePath()))
        return false;
    QLockFile lock(m_path + QStringLiteral(".lock"));
    // A run that died holding it leaves a stale lock, taken over after this long.
    constexpr int kStaleMs = 10000;
    constexpr int kWaitMs = 5000;
    lock.setStaleLockTime(kStaleMs);
    if (!lock.tryLock(kWaitMs))
        return Save(next);
    QFile file(m_path);
    quint16 stored = start;
    if (QFileInfo(m_path).isFile() && file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.read(kMaxRecordBytes + 1);
        if (bytes.size() > kMaxRecordBytes || !ParseRecord(bytes, &stored))
            stored = start;
        file.close();
    }
    // Numbers wrap: how far each went is counted from start, modulo 2^16.
    if (quint16(stored - start) > quint16(next - start))
        return true;
    return Save(next);
}
