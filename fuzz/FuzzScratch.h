#pragma once
// A scratch folder for the targets that read and write files, in memory when the machine has
// /dev/shm: the tool's saves sync each file to its disk, which on a real disk cost nearly all
// of a run's time and says nothing about the parsing.

#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

inline QTemporaryDir& FuzzScratch() {
    static QTemporaryDir dir([] {
        const QString memory = QStringLiteral("/dev/shm");
        const QString base =
            QFileInfo(memory).isDir() && QFileInfo(memory).isWritable() ? memory : QDir::tempPath();
        return base + QStringLiteral("/korvel-fuzz-XXXXXX");
    }());
    if (!dir.isValid())
        __builtin_trap();
    return dir;
}
