#pragma once
// The script on the "Script" page: the editor's lines, in order, and nothing else (no parsed
// form, no file name). The window shows it and hands edits back; loading replaces it.

#include <QObject>
#include <QStringList>

class ScriptDocument : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const QStringList& Lines() const { return m_lines; }
    void SetLines(const QStringList& lines);

    // The editor's text: lines joined by line ends, and back. A line end at the very end of the
    // text does not add an empty last line.
    QString Text() const;
    void SetText(const QString& text);

signals:
    void LinesChanged();

private:
    QStringList m_lines;
};
