#pragma once
// Every received line enters here: valid frames go to the handler registered for their
// command, everything else is device text, logged and scanned for the device's notices.

#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>
#include <unordered_map>

class Exchange;
class TrafficLog;
class Notices;

// A field the frame lacks, or one that is not a number: the line then counts as text.
class FrameFieldError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The fields of one received frame, counted from 0 after "$$": 0 command, 1 sequence,
// 2 onward payload (the last one still carries the "*" trailer).
class FrameFields {
public:
    FrameFields(const QString& line, const QStringList& fields, qint16 command, quint16 seq)
        : m_line(line), m_fields(fields), m_command(command), m_seq(seq) {}

    const QString& Line() const { return m_line; }
    qint16 Command() const { return m_command; }
    quint16 Seq() const { return m_seq; }
    qsizetype Count() const { return m_fields.size(); }
    // Throw FrameFieldError when the field is missing or not a decimal number.
    const QString& Text(qsizetype index) const;
    qint32 Integer(qsizetype index) const;

private:
    QString m_line;
    QStringList m_fields;
    qint16 m_command;
    quint16 m_seq;
};

class Dispatcher {
public:
    using Handler = std::function<void(const FrameFields&)>;

    Dispatcher(Exchange& exchange, TrafficLog& log);

    void HandleIncomingLine(const QString& line);
    bool ParseMessage(const QString& line, bool checkCrc, qint16* command = nullptr,
                      quint16* seq = nullptr);

    // Owners register their rows; a command with no row is still a valid frame.
    void RegisterHandler(qint16 command, Handler handler);
    void UnregisterHandler(qint16 command);

    void ShowDeviceError(const QString& text);

    void SetNotices(Notices* notices) { m_notices = notices; }

    // Device notices found in plain text lines; empty hooks do nothing.
    std::function<void(const QString& serial)> SerialNumberNotice; // "SN# "
    std::function<void()> SystemStartedNotice;                     // "System is started!"
    std::function<void()> FactoryResetNotice; // "Resetting device to the factory state."

private:
    void ScanNotices(const QString& line);

    Exchange& m_exchange;
    TrafficLog& m_log;
    Notices* m_notices = nullptr;
    std::unordered_map<qint16, Handler> m_handlers;
};
