#include "protocol/OperationGate.h"

bool OperationGate::TryEnter(Controls controls) {
    if (m_busy)
        return false;
    m_busy = true;
    m_controls = controls;
    emit BusyChanged(true, controls == Controls::Held);
    return true;
}

void OperationGate::Leave() {
    if (!m_busy)
        return;
    m_busy = false;
    emit BusyChanged(false, m_controls == Controls::Held);
}
