#pragma once
// A bounded ring of time-stamped records, oldest first: once full, each new record replaces
// the oldest, so a day of readings never grows past its capacity. Times only go forward, so
// the first record at or after a time is found by bisection.

#include <QtGlobal>

#include <algorithm>
#include <cstddef>
#include <vector>

template <class T> class MonitorRing {
public:
    explicit MonitorRing(std::size_t capacity) : m_items(capacity) {}

    std::size_t Size() const { return m_size; }
    std::size_t Capacity() const { return m_items.size(); }
    bool Empty() const { return m_size == 0; }
    // 0 is the oldest record.
    const T& At(std::size_t i) const { return m_items[(m_head + i) % m_items.size()]; }
    const T& Back() const { return At(m_size - 1); }

    void Push(const T& item) {
        if (m_items.empty())
            return;
        if (m_size < m_items.size()) {
            m_items[(m_head + m_size) % m_items.size()] = item;
            ++m_size;
        } else {
            m_items[m_head] = item;
            m_head = (m_head + 1) % m_items.size();
        }
    }
    void PopFront() {
        if (m_size == 0)
            return;
        m_head = (m_head + 1) % m_items.size();
        --m_size;
    }
    void Clear() { m_head = m_size = 0; }

    // Calls f(first, count) for the records from index `from` on, oldest first, in the (at
    // most two) straight runs the ring holds them in, until f returns false.
    template <class F> void ForEachRun(std::size_t from, F&& f) const {
        const std::size_t capacity = m_items.size();
        for (std::size_t i = from; i < m_size;) {
            const std::size_t start = (m_head + i) % capacity;
            const std::size_t run = std::min(m_size - i, capacity - start);
            if (!f(m_items.data() + start, run))
                return;
            i += run;
        }
    }

    // Index of the first record with Ms >= ms (Size() when there is none).
    std::size_t LowerBound(qint64 ms) const {
        std::size_t lo = 0;
        std::size_t hi = m_size;
        while (lo < hi) {
            const std::size_t mid = lo + (hi - lo) / 2;
            if (At(mid).Ms < ms)
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    }

private:
    std::vector<T> m_items;
    std::size_t m_head = 0;
    std::size_t m_size = 0;
};
