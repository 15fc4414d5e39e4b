#pragma once
// An in-process device stand-in behind the exchange's link: it records every frame written
// and answers with the lines its script returns, delivered through the event loop.

#include "protocol/Dispatcher.h"
#include "protocol/Exchange.h"
#include "protocol/Frame.h"
#include "transport/Link.h"

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>

class ScriptedPeer {
public:
    // Returns the lines the device sends back for one written frame (in order).
    using Script = std::function<QStringList(const QString& frame, quint16 seq)>;
    // When a line goes out, in ms after the frame was written: by the frame's index among
    // all frames written (0 first) and the line's index in the script's answer.
    using Timing = std::function<int(int frameIndex, int lineIndex)>;

    ScriptedPeer(Exchange& exchange, Dispatcher& dispatcher)
        : m_link(this), m_dispatcher(dispatcher) {
        exchange.SetLink(&m_link);
    }

    // Whether frames reach the peer (false: as a link that went away).
    bool Open = true;

    static QString Frame(int command, int seq, const QString& payload = QString()) {
        return AddCrcTrailer(QStringLiteral("$$%1,%2,").arg(command).arg(seq) + payload);
    }
    static QString Ack(int seq) { return Frame(30, seq); }

    Script Respond = [](const QString&, quint16) { return QStringList(); };
    Timing Delay = [](int, int lineIndex) { return lineIndex + 1; };
    QStringList Written;

private:
    class PeerLink : public Link {
    public:
        explicit PeerLink(ScriptedPeer* peer) : m_peer(peer) {}
        OpenResult Open(const QString&) override {
            m_peer->Open = true;
            return OpenResult::Opened;
        }
        bool IsOpen() const override { return m_peer->Open; }
        bool Write(const QByteArray& bytes) override {
            m_peer->OnWrite(bytes);
            return true;
        }
        void Close() override { m_peer->Open = false; }

    private:
        ScriptedPeer* m_peer;
    };

    void OnWrite(const QByteArray& bytes) {
        QString frame = QString::fromLatin1(bytes);
        Q_ASSERT(frame.endsWith(QStringLiteral("\r\n")));
        frame.chop(2);
        const int frameIndex = int(Written.size());
        Written.append(frame);
        const quint16 seq = quint16(SplitFields(frame.mid(2)).value(1).toUInt());
        int lineIndex = 0;
        // Scheduled on the peer's own context: replies still pending when the peer goes away
        // (at the end of a test) are dropped instead of reaching a deleted dispatcher.
        for (const QString& line : Respond(frame, seq))
            QTimer::singleShot(Delay(frameIndex, lineIndex++), &m_context,
                               [this, line] { m_dispatcher.HandleIncomingLine(line); });
    }

    PeerLink m_link;
    Dispatcher& m_dispatcher;
    QObject m_context;
};
