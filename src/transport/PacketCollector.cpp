/*
 * Gathers incoming bytes and hands each packet ending in CR LF to Packet. The search resumes where
 * the last call stopped, and a leftover without CR LF that reaches MaxBuffer is discarded.
 */
#include "transport/PacketCollector.h"

void PacketCollector::Append(const QByteArray& bytes) {
    m_buffer.append(bytes);
    static const QByteArray stop("\r\n");
    for (;;) {
        const qsizetype at = m_buffer.indexOf(stop, m_searchFrom);
        if (at < 0)
            break;
        const QByteArray packet = m_buffer.left(at + stop.size());
        m_buffer.remove(0, at + stop.size());
        // The leftover now begins at zero, so its search must start there too.
        m_searchFrom = 0;
        if (Packet)
            Packet(packet);
    }
    if (m_buffer.size() >= MaxBuffer) {
        Reset();
        return;
    }
    // A CR at the very end may still pair with the next byte.
    m_searchFrom = m_buffer.isEmpty() ? 0 : m_buffer.size() - 1;
}

void PacketCollector::Reset() {
    m_buffer.clear();
    m_searchFrom = 0;
}
