#include "resources/RuntimeFolder.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A folder we may use: a real folder (not a link), owned by us, private to us.
bool OwnPrivateFolder(const QByteArray& path, uid_t uid) {
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != uid)
        return false;
    if ((st.st_mode & 07777) == 0700)
        return true;
    return ::chmod(path.constData(), 0700) == 0;
}

} // namespace

QString MakePrivateRuntimeFolder(const QString& base) {
    const uid_t uid = ::geteuid();
    const QString name = QStringLiteral("runtime-%1").arg(uid);
    const QByteArray path = QFile::encodeName(QDir(base).filePath(name));
    if (::mkdir(path.constData(), 0700) == 0 || errno == EEXIST) {
        if (OwnPrivateFolder(path, uid))
            return QFile::decodeName(path);
    }
    // The usual name is not ours to use (another user's, or not a folder).
    QByteArray pattern = QFile::encodeName(QDir(base).filePath(name + QStringLiteral("-XXXXXX")));
    if (::mkdtemp(pattern.data()) == nullptr)
        return QString();
    return QFile::decodeName(pattern);
}

void EnsureRuntimeFolder() {
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return;
    const QString folder = MakePrivateRuntimeFolder(QDir::tempPath());
    if (!folder.isEmpty())
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder));
}
