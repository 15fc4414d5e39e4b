#pragma once
// The pictures' clock, fixed so that taking them again changes no picture. A traffic line
// moves it on a second, so the lines keep apart; while it is paced, only AdvanceAfterNextLine
// moves it, so the lines of one monitor reading share that reading's time, as on a real link.

#include <QDateTime>

class ShotClock {
public:
    // The time of a new traffic line.
    QDateTime Line() {
        const QDateTime at = m_at;
        m_at = m_at.addMSecs(m_paced ? m_advanceMs : 1000);
        m_advanceMs = 0;
        return at;
    }
    qint64 NowMs() const { return m_at.toMSecsSinceEpoch(); }
    void SetPaced(bool paced) { m_paced = paced; }
    // Paced: on after the next line. The reply that completes a reading is logged just after
    // the reading is taken, and belongs to it.
    void AdvanceAfterNextLine(qint64 ms) { m_advanceMs = ms; }

private:
    QDateTime m_at{QDate(2026, 3, 2), QTime(9, 30, 0)};
    bool m_paced = false;
    qint64 m_advanceMs = 0;
};
