#pragma once
// Cuts the serial byte stream into packets that end with CR LF (kept in the packet). A lone
// CR or LF is an ordinary byte. Without a CR LF the buffer is dropped at its limit.

#include <QByteArray>

#include <functional>

class PacketCollector {
public:
    static constexpr qsizetype MaxBuffer = 1000000;

    void Append(const QByteArray& bytes);
    void Reset();
    qsizetype Pending() const { return m_buffer.size(); }

    std::function<void(const QByteArray& packet)> Packet;

private:
    QByteArray m_buffer;
    qsizetype m_searchFrom = 0; // no CR LF starts before this position
};
