#pragma once
// An in-process device stand-in behind the exchange's link writer: it records every frame
// written and answers with the lines its script returns, delivered through the event loop.

#include "protocol/Dispatcher.h"
#include "protocol/Exchange.h"
#include "protocol/Frame.h"

#include <QStringList>
#include <QTimer>

#include <functional>

class ScriptedPeer {
public:
    // Returns the lines the device sends back for one written frame (in order).
    using Script = std::function<QStringList(const QString& frame, quint16 seq)>;

    ScriptedPeer(Exchange& exchange, Dispatcher& dispatcher) : m_dispatcher(dispatcher) {
        exchange.Writers.SerialIsConnected = [] { return true; };
        exchange.Writers.SerialWrite = [this](const QByteArray& bytes) { OnWrite(bytes); };
    }

    static QString Frame(int command, int seq, const QString& payload = QString()) {
        return AddCrcTrailer(QStringLiteral("$$%1,%2,").arg(command).arg(seq) + payload);
    }
    static QString Ack(int seq) { return Frame(30, seq); }

    Script Respond = [](const QString&, quint16) { return QStringList(); };
    QStringList Written;

private:
    void OnWrite(const QByteArray& bytes) {
        QString frame = QString::fromLatin1(bytes);
        Q_ASSERT(frame.endsWith(QStringLiteral("\r\n")));
        frame.chop(2);
        Written.append(frame);
        const quint16 seq = quint16(SplitFields(frame.mid(2)).value(1).toUInt());
        int delay = 1;
        for (const QString& line : Respond(frame, seq))
            QTimer::singleShot(delay++, [this, line] { m_dispatcher.HandleIncomingLine(line); });
    }

    Dispatcher& m_dispatcher;
};
