#pragma once
// One line on a terminal that a long operation rewrites as it goes ("label  done / total").
// Written only when the stream is a terminal, so redirected output stays clean.

#include <QString>

class QTextStream;

class ProgressLine {
public:
    ProgressLine(QTextStream& out, bool terminal) : m_out(out), m_terminal(terminal) {}
    ~ProgressLine() { End(); }

    // extra: shown after the count (the transfer rate), when not empty.
    void Show(const QString& label, int done, int total, const QString& extra = QString());
    // Ends the line (before a message, or when the operation ends); nothing if none is shown.
    void End();

    static QString Format(const QString& label, int done, int total);
    // "5.1 KB/s, 0:07 left" for bytes sent in elapsedMs with remaining bytes still to go;
    // empty before anything can be said (nothing sent, or no time passed).
    static QString Rate(qint64 bytes, qint64 elapsedMs, qint64 remaining);

private:
    QTextStream& m_out;
    bool m_terminal;
    bool m_shown = false;
    int m_width = 0;
};
