#include "config/LinesFile.h"

#include "protocol/Cp1251.h"
#include "protocol/Notices.h"
#include "resources/StringTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QTemporaryFile>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

constexpr quint16 kCannotSave = 365;
constexpr quint16 kCannotRead = 366;
constexpr quint16 kTooLarge = 367;
constexpr quint16 kBinaryData = 368;
constexpr quint16 kIsDevice = 1200;
constexpr quint16 kIsPipe = 1201;
constexpr quint16 kIsFolder = 1202;
constexpr quint16 kIsSocket = 1203;
constexpr quint16 kNotAFile = 1204;
constexpr quint16 kReadOnly = 1205;
constexpr quint16 kNoFolder = 1600;
constexpr quint16 kFolderNotWritable = 1601;

QString Decode(QStringDecoder::Encoding encoding, const QByteArray& bytes) {
    QStringDecoder decoder(encoding, QStringDecoder::Flag::Stateless);
    return decoder.decode(bytes);
}

#ifdef Q_OS_UNIX
// The words for what is not a regular file (device, pipe, folder, socket); 0 for a file.
quint16 NotAFileText(mode_t mode) {
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return kIsDevice;
    if (S_ISFIFO(mode))
        return kIsPipe;
    if (S_ISDIR(mode))
        return kIsFolder;
    if (S_ISSOCK(mode))
        return kIsSocket;
    return S_ISREG(mode) ? 0 : kNotAFile;
}
#endif

// Where a save goes: the named file or, through links, the file they lead to, so that the
// links stay. What an existing file had is given back to the new one.
struct SaveTarget {
    QString path;
    bool exists = false;
#ifdef Q_OS_UNIX
    uid_t owner = 0;
    gid_t group = 0;
    mode_t mode = 0;
#endif
};

// False, with the reason, for anything but a regular file the owner may write or a new name:
// the temporary file renamed over a device node or a pipe would replace it with a text file.
bool FindSaveTarget(const QString& path, SaveTarget* target, QString* reason) {
    const QString shown = QDir::toNativeSeparators(path);
#ifdef Q_OS_UNIX
    // Followed by hand: a link to a name that is not there yet still says where the file goes.
    // A loop of links is left to stat() to report.
    QString resolved = path;
    for (int hops = 0; hops < 40; ++hops) {
        const QFileInfo link(resolved);
        if (!link.isSymLink())
            break;
        resolved = link.symLinkTarget();
    }
    target->path = resolved;
    struct stat st {};
    if (::stat(QFile::encodeName(resolved).constData(), &st) != 0) {
        if (errno == ENOENT)
            return true; // a new name; a missing folder is the save's own error
        *reason = qt_error_string(errno);
        return false;
    }
    quint16 refusal = NotAFileText(st.st_mode);
    // The owner's write bit is the file's own say: the superuser could write past it, but a
    // file someone made read-only is not to be replaced by a save.
    if (!refusal && (st.st_mode & S_IWUSR) == 0)
        refusal = kReadOnly;
    if (refusal) {
        *reason = LoadText(refusal).arg(shown);
        return false;
    }
    target->exists = true;
    target->owner = st.st_uid;
    target->group = st.st_gid;
    target->mode = st.st_mode & 07777;
    return true;
#else
    const QFileInfo info(path);
    target->path = path;
    if (!info.exists())
        return true;
    if (info.isDir() || !info.isFile()) {
        *reason = LoadText(info.isDir() ? kIsFolder : kNotAFile).arg(shown);
        return false;
    }
    if (!info.isWritable()) {
        *reason = LoadText(kReadOnly).arg(shown);
        return false;
    }
    target->exists = true;
    return true;
#endif
}

// The new file takes the old one's owner and mode; the save file alone would give it the
// writer's and a mode made from what the writer may do.
bool KeepAttributes(int handle, const SaveTarget& target, QString* reason) {
#ifdef Q_OS_UNIX
    if (!target.exists)
        return true;
    // Only the superuser may give a file away; anyone else saves it as their own, as any editor
    // does, and keeps at least its group when they are in it.
    if (::fchown(handle, target.owner, target.group) != 0 &&
        ::fchown(handle, static_cast<uid_t>(-1), target.group) != 0) {
        // The writer's group, then: nothing more can be done.
    }
    // After the owner: changing it clears the set-id bits.
    if (::fchmod(handle, target.mode) != 0) {
        *reason = qt_error_string(errno);
        return false;
    }
#else
    Q_UNUSED(handle);
    Q_UNUSED(target);
    Q_UNUSED(reason);
#endif
    return true;
}

} // namespace

QStringList SplitTextLines(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\n') && c != QLatin1Char('\r'))
            continue;
        lines.append(text.mid(start, i - start));
        if (c == QLatin1Char('\r') && i + 1 < size && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < size)
        lines.append(text.mid(start));
    return lines;
}

QString DecodeTextFile(const QByteArray& bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return Decode(QStringDecoder::Utf8, bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE"))
        return Decode(QStringDecoder::Utf16LE, bytes.mid(2));
    if (bytes.startsWith("\xFE\xFF"))
        return Decode(QStringDecoder::Utf16BE, bytes.mid(2));
    // Editors save UTF-8 without a mark. Cyrillic in 1251 is almost never valid UTF-8: its
    // letters are bytes C0..FF, each of which UTF-8 wants followed by a byte 80..BF, and in 1251
    // those are signs and rare letters, not the next letter of a word. ASCII reads the same both
    // ways.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return FromCp1251(bytes);
}

QByteArray EncodeTextLines(const QStringList& lines) {
    QByteArray out;
    for (const QString& line : lines) {
        out += ToCp1251(line);
        out += "\r\n";
    }
    return out;
}

bool ReadLinesFile(const QString& path, QStringList* lines, QString* reason) {
    // Only a regular file is read: a pipe's open waits for a writer and a device has no end,
    // either of which would hold the caller before anything could be told.
    const QString shown = QDir::toNativeSeparators(path);
#ifdef Q_OS_UNIX
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) == 0 && NotAFileText(st.st_mode)) {
        *reason = LoadText(NotAFileText(st.st_mode)).arg(shown);
        return false;
    }
#else
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        *reason = LoadText(info.isDir() ? kIsFolder : kNotAFile).arg(shown);
        return false;
    }
#endif
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *reason = file.errorString();
        return false;
    }
    // One byte more than allowed tells a file that is too large, also for files whose size
    // the system does not know in advance.
    if (!file.isSequential() && file.size() > kMaxLinesFileBytes) {
        *reason = LoadText(kTooLarge).arg(kMaxLinesFileBytes);
        return false;
    }
    const QByteArray bytes = file.read(kMaxLinesFileBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        *reason = file.errorString();
        return false;
    }
    if (bytes.size() > kMaxLinesFileBytes) {
        *reason = LoadText(kTooLarge).arg(kMaxLinesFileBytes);
        return false;
    }
    const QString text = DecodeTextFile(bytes);
    // No text file holds a zero character; an image or archive almost always does.
    if (text.contains(QChar(0))) {
        *reason = LoadText(kBinaryData);
        return false;
    }
    *lines = SplitTextLines(text);
    return true;
}

bool WriteLinesFile(const QString& path, const QStringList& lines, QString* reason) {
    return WriteWholeFile(path, EncodeTextLines(lines), reason);
}

namespace {

bool WriteFile(const QString& path, const QByteArray& bytes, bool ownerOnly, QString* reason) {
    SaveTarget target;
    if (!FindSaveTarget(path, &target, reason))
        return false;
    QSaveFile file(target.path);
    // Unbuffered: a short write (disk full, size limit) must be seen here. Through the buffer a
    // short write is dropped without an error and the commit would put a cut file in place.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        *reason = file.errorString();
        return false;
    }
    if (!KeepAttributes(file.handle(), target, reason)) {
        file.cancelWriting();
        return false;
    }
#ifdef Q_OS_UNIX
    // Before anything is in it.
    if (ownerOnly && ::fchmod(file.handle(), S_IRUSR | S_IWUSR) != 0) {
        *reason = qt_error_string(errno);
        file.cancelWriting();
        return false;
    }
#else
    Q_UNUSED(ownerOnly);
#endif
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0) {
            *reason = file.errorString();
            file.cancelWriting();
            return false;
        }
        done += n;
    }
    if (!file.commit()) {
        *reason = file.errorString();
        return false;
    }
    return true;
}

} // namespace

bool WriteWholeFile(const QString& path, const QByteArray& bytes, QString* reason) {
    return WriteFile(path, bytes, false, reason);
}

bool WritePrivateFile(const QString& path, const QByteArray& bytes, QString* reason) {
    return WriteFile(path, bytes, true, reason);
}

bool CheckSaveTarget(const QString& path, QString* reason) {
    SaveTarget target;
    if (!FindSaveTarget(path, &target, reason))
        return false;
    const QString folder = QFileInfo(target.path).absolutePath();
    const QString shown = QDir::toNativeSeparators(folder);
    if (!QFileInfo(folder).isDir()) {
        *reason = LoadText(kNoFolder).arg(shown);
        return false;
    }
    // Tried rather than judged from the mode bits: the superuser, a read-only file system
    // and access lists each answer differently.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".korvel-save-XXXXXX")));
    if (!probe.open()) {
        *reason = LoadText(kFolderNotWritable).arg(shown, probe.errorString());
        return false;
    }
    return true;
}

void ReportReadError(Notices* notices, const QString& path, const QString& reason) {
    if (notices)
        notices->Tell(NoticeKind::Error,
                      LoadText(kCannotRead).arg(QDir::toNativeSeparators(path), reason));
}

void ReportWriteError(Notices* notices, const QString& path, const QString& reason) {
    if (notices)
        notices->Tell(NoticeKind::Error,
                      LoadText(kCannotSave).arg(QDir::toNativeSeparators(path), reason));
}

QString TextFileFilter() {
    return LoadText(1405);
}
