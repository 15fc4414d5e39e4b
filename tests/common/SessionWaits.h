#pragma once
// Shortens one of a session's waits, keeping the others as they are.

#include "session/DeviceSession.h"
#include "session/SessionOptions.h"

inline void SetWait(DeviceSession& session, int SessionOptions::*wait, int ms) {
    SessionOptions options = session.Options();
    options.*wait = ms;
    session.SetOptions(options);
}
