/*
 * Turns each way an open can end into a text for the operator, looked up in the string table by
 * its number.
 */
#include "transport/Link.h"

#include "resources/StringTable.h"

namespace {
// Why a port could not be opened, as the operator reads it.
constexpr quint16 kOpenNotFound = 1000;
constexpr quint16 kOpenNotSerial = 1001;
constexpr quint16 kOpenBusy = 1002;
constexpr quint16 kOpenNoPermission = 1003;
constexpr quint16 kOpenRefused = 1004;
} // namespace

QString Link::OpenResultText(OpenResult result) {
    switch (result) {
    case OpenResult::Opened:
        return {};
    case OpenResult::NotFound:
        return LoadText(kOpenNotFound);
    case OpenResult::NotSerial:
        return LoadText(kOpenNotSerial);
    case OpenResult::Busy:
    // A device this link already holds gets the same text as one held elsewhere.
    case OpenResult::AlreadyOpen:
        return LoadText(kOpenBusy);
    case OpenResult::NoPermission:
        return LoadText(kOpenNoPermission);
    case OpenResult::Other:
        break;
    }
    // Other, and any value outside the enum, falls through to the general refusal text.
    return LoadText(kOpenRefused);
}
