#pragma once
// Where the window offers the operation table's rows: each row's button by its layout name,
// in the order the configuration bar shows them. Its caption, its questions and its act come
// from the row.

#include <vector>

struct OperationSpec;

struct OperationButton {
    const char* Key;        // the row's key
    const char* ObjectName; // the button's layout name
};

// The configuration bar's operation buttons, left of its file buttons.
const std::vector<OperationButton>& ConfigBarOperations();
// The row a button runs; throws std::logic_error for a key the table lacks (a layout fault).
const OperationSpec& OperationOf(const OperationButton& button);
