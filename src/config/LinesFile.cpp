#include "config/LinesFile.h"

#include "protocol/Cp1251.h"
#include "protocol/OperatorDialogs.h"
#include "resources/StringTable.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

namespace {

constexpr quint16 kCannotSave = 365;
constexpr quint16 kCannotRead = 366;
constexpr quint16 kTooLarge = 367;
constexpr quint16 kBinaryData = 368;

QString Decode(QStringDecoder::Encoding encoding, const QByteArray& bytes) {
    QStringDecoder decoder(encoding, QStringDecoder::Flag::Stateless);
    return decoder.decode(bytes);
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

bool WriteWholeFile(const QString& path, const QByteArray& bytes, QString* reason) {
    QSaveFile file(path);
    // Unbuffered: a short write (disk full, size limit) must be seen here. Through the buffer a
    // short write is dropped without an error and the commit would put a cut file in place.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        *reason = file.errorString();
        return false;
    }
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

void ReportReadError(OperatorDialogs* dialogs, const QString& path, const QString& reason) {
    if (dialogs)
        dialogs->Error(LoadText(kCannotRead).arg(QDir::toNativeSeparators(path), reason));
}

void ReportWriteError(OperatorDialogs* dialogs, const QString& path, const QString& reason) {
    if (dialogs)
        dialogs->Error(LoadText(kCannotSave).arg(QDir::toNativeSeparators(path), reason));
}
