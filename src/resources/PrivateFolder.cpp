/*
 * Creates a folder and any missing parents, clearing group and other rights on each folder it
 * makes before making the next one inside it. Both public functions call MakeFolder. They differ
 * only in whether an existing target folder that grants group or other rights is narrowed to its
 * owner as well. Success needs a folder at the end that this process can write.
 */
#include "resources/PrivateFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace {

constexpr QFileDevice::Permissions kOwnerOnly =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr QFileDevice::Permissions kOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                             QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                             QFileDevice::WriteOther | QFileDevice::ExeOther;

} // namespace

namespace {

bool MakeFolder(const QString& path, bool narrowExisting) {
    const QString folder = QDir::cleanPath(path);
    QStringList missing;
    // Walks up from the cleaned path and collects each level that does not exist, stopping at the
    // first one that does or at the root. Prepending keeps the list parent-first: for a/b/c with
    // only a present, the list is a/b then a/b/c.
    for (QString at = folder; !QFileInfo::exists(at) && !QDir(at).isRoot();
         at = QFileInfo(at).absolutePath())
        missing.prepend(at);
    // One at a time, each narrowed before the next is made inside it: no moment in which a
    // folder of ours is open to others.
    for (const QString& made : missing) {
        if (!QDir().mkdir(made) && !QFileInfo(made).isDir())
            return false;
        if (!QFile::setPermissions(made, kOwnerOnly))
            return false;
    }
    const QFileInfo info(folder);
    if (!info.isDir())
        return false;
    // An empty list means the target itself already existed. Only then can it have rights this
    // code did not set, so only then is it narrowed.
    if (narrowExisting && missing.isEmpty() && (info.permissions() & kOthers) &&
        !QFile::setPermissions(folder, kOwnerOnly))
        return false;
    return QFileInfo(folder).isWritable();
}

} // namespace

bool MakePrivateFolder(const QString& path) {
    return MakeFolder(path, true);
}

bool MakeMissingFolders(const QString& path) {
    return MakeFolder(path, false);
}
