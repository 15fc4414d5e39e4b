#include "TerminalDialogs.h"

#include "CliTexts.h"
#include "StopSignals.h"
#include "resources/StringTable.h"

#include <QTextStream>

namespace {

constexpr quint16 kUnitReported = 1162; // "the unit reported: %1"

bool IsYes(const QString& answer) {
    const QString a = answer.trimmed().toLower();
    // Both languages' words are taken whatever the interface language: the keyboard may
    // be set to either.
    return a == QLatin1String("y") || a == QLatin1String("yes") || a == QStringLiteral("д") ||
           a == QStringLiteral("да");
}

// A box's lines as one line: on a terminal one failure is one line, which a script can grep.
QString OneLine(const QString& text) {
    QStringList parts = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (QString& part : parts)
        part = part.trimmed();
    return parts.join(QLatin1Char(' '));
}

} // namespace

TerminalDialogs::TerminalDialogs(QTextStream& messages, QTextStream* answers, bool assumeYes)
    : m_messages(messages), m_answers(answers), m_assumeYes(assumeYes) {}

void TerminalDialogs::Say(const QString& text) {
    if (m_beforeMessage)
        m_beforeMessage();
    m_messages << text << Qt::endl;
}

bool TerminalDialogs::Ask(const QString& text) {
    if (m_assumeYes)
        return true;
    if (!m_answers) {
        // Nobody to ask: the safe answer, and the command says it was declined.
        Say(text);
        m_lastError = LoadText(CliText::NoTerminalToAsk);
        Say(m_lastError);
        m_declined = true;
        return false;
    }
    if (m_beforeMessage)
        m_beforeMessage();
    m_messages << text << LoadText(CliText::YesNoPrompt) << Qt::flush;
    StopSignals::SetAsking(true);
    const QString answer = m_answers->readLine();
    StopSignals::SetAsking(false);
    // Ctrl-D ends the input without a line end: the prompt's line is ended here.
    if (answer.isNull())
        m_messages << Qt::endl;
    if (IsYes(answer))
        return true;
    m_declined = true;
    return false;
}

void TerminalDialogs::Error(const QString& text) {
    m_lastError = OneLine(text);
    Say(m_lastError);
}

void TerminalDialogs::Information(const QString& text) {
    Say(text);
}

void TerminalDialogs::Warning(const QString& text) {
    Say(text);
}

bool TerminalDialogs::AskYesNo(const QString& text) {
    return Ask(text);
}

bool TerminalDialogs::AskOkCancel(const QString& text) {
    return Ask(text);
}

QString TerminalDialogs::OpenFile(const QString&, const QString&) {
    return QString();
}

QString TerminalDialogs::SaveFile(const QString&, const QString&, const QString&) {
    return QString();
}

void TerminalDialogs::InformationNonBlocking(const QString& text) {
    Say(text);
}

void TerminalDialogs::ErrorNonBlocking(const QString& text) {
    m_lastError = OneLine(text);
    Say(m_lastError);
}

void TerminalDialogs::DeviceError(const QString& text) {
    Error(LoadText(kUnitReported).arg(text));
}
