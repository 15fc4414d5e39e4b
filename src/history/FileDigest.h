#pragma once

#include <QString>

// The file's SHA-256 in lower-case hex; empty when it cannot be read.
QString FileSha256(const QString& path);
