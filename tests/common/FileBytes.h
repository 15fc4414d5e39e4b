#pragma once
// Whole files as bytes, for tests that check what the tool wrote to disk.

#include <QByteArray>
#include <QFile>
#include <QString>

// A file that cannot be read gives a marker no real file content equals.
inline QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

inline bool WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}
