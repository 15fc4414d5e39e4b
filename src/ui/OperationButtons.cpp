/*
 * Lists the configuration bar's operation buttons as key and layout-name pairs, and finds by key
 * the operation-table row each button runs.
 */
#include "ui/OperationButtons.h"

#include "session/OperationTable.h"

#include <QString>

#include <stdexcept>

// Built once on first call and kept for the process.
const std::vector<OperationButton>& ConfigBarOperations() {
    static const std::vector<OperationButton> buttons{
        {"restart", "RestartBtn"},
        {"factory-reset", "FactorySettingsBtn"},
    };
    return buttons;
}

const OperationSpec& OperationOf(const OperationButton& button) {
    const OperationSpec* op = FindOperation(QLatin1String(button.Key));
    if (!op)
        throw std::logic_error(std::string("operation buttons: no operation ") + button.Key);
    return *op;
}
