/*
 * Keeps the rows in one fixed table: OperationSpecs hands out the whole list, and FindOperation
 * compares the key with each row's Key in table order, returning a pointer into that table.
 */
#include "session/OperationTable.h"

#include "session/DeviceSession.h"

namespace {

// Text ids: caption, korvel-cli's help line, the confirmation, the backup's "before ...".
const std::vector<OperationSpec> kOperations{
    {"restart", 108, 774, 302, 0,
     [](DeviceSession& s, const OperationPlan& plan) { return s.Restart(plan); }},
    {"factory-reset", 109, 775, 322, 1476,
     [](DeviceSession& s, const OperationPlan& plan) { return s.FactoryReset(plan); }},
};

} // namespace

const std::vector<OperationSpec>& OperationSpecs() {
    return kOperations;
}

const OperationSpec* FindOperation(const QString& key) {
    for (const OperationSpec& op : kOperations) {
        if (key == QLatin1String(op.Key))
            return &op;
    }
    return nullptr;
}
