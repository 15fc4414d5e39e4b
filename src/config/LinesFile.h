#pragma once
// Text files of message lines: settings files and scripts share the format. Files are written
// in code page 1251 with CR LF after every line; on reading, a byte-order mark selects UTF-8 or
// UTF-16, text that is valid UTF-8 is read as UTF-8, anything else is 1251.

#include <QByteArray>
#include <QString>
#include <QStringList>

class Notices;

// The open and save dialogs' filter "Text files (*.txt)|*.txt|All Files (*.*)|*.*" in the
// interface language; ".txt" is added to a name typed without extension.
QString TextFileFilter();
inline const QString kTextFileSuffix = QStringLiteral(".txt");

// A settings file of a device with every number row is about 20 KB; a file past this size is
// not something written for a device and is refused before it reaches the editor.
constexpr qint64 kMaxLinesFileBytes = 1024 * 1024;

// Lines as an editor holds them: CR LF, LF or a lone CR ends a line, and a line end at the very
// end does not start another, empty line. Empty text has no lines.
QStringList SplitTextLines(const QString& text);

// UTF-8 / UTF-16 LE / UTF-16 BE by their byte-order mark (which is dropped); without a mark
// UTF-8 when the bytes are valid UTF-8, else 1251.
QString DecodeTextFile(const QByteArray& bytes);

// Every line in 1251 followed by CR LF; characters the code page lacks become "?".
QByteArray EncodeTextLines(const QStringList& lines);

// Reads the file into lines. On failure returns false, leaves lines untouched and puts the
// reason in words into reason: the system's error, a file that is too large, or binary data.
bool ReadLinesFile(const QString& path, QStringList* lines, QString* reason);

// Writes the bytes through a temporary file beside the target that replaces it only when
// complete: on failure the previous file is left as it was and reason holds why. The target is
// a new name or a regular file whose owner may write it (it keeps its owner and mode); a link
// is followed and stays. A device, pipe, folder, socket or read-only file is refused, untouched,
// with a reason naming the path and what it is.
bool WriteWholeFile(const QString& path, const QByteArray& bytes, QString* reason);
// The same for a new file of the user's alone (mode 0600 whatever the umask): a backup.
bool WritePrivateFile(const QString& path, const QByteArray& bytes, QString* reason);
// Whether WriteWholeFile could save to path, tried before anything is done to fill it: the
// target as it takes it, and a folder in which its temporary file can be made. False with the
// reason naming the path (or the folder) and what is wrong.
bool CheckSaveTarget(const QString& path, QString* reason);
// The same for lines, encoded as EncodeTextLines does.
bool WriteLinesFile(const QString& path, const QStringList& lines, QString* reason);

// The operator's box for a file that could not be read or written: names the file and reason.
void ReportReadError(Notices* notices, const QString& path, const QString& reason);
void ReportWriteError(Notices* notices, const QString& path, const QString& reason);
