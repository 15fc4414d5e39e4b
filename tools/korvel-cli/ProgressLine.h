#pragma once
// One line on a terminal that a long operation rewrites as it goes ("label  done / total").
// Written only when the stream is a terminal, so redirected output stays clean.

#include <QString>

class QTextStream;

class ProgressLine {
public:
    ProgressLine(QTextStream& out, bool terminal) : m_out(out), m_terminal(terminal) {}
    ~ProgressLine() { End(); }

    void Show(const QString& label, int done, int total);
    // Ends the line (before a message, or when the operation ends); nothing if none is shown.
    void End();

    static QString Format(const QString& label, int done, int total);

private:
    QTextStream& m_out;
    bool m_terminal;
    bool m_shown = false;
    int m_width = 0;
};
