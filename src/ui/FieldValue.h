#pragma once
// The value a page's edit control holds, whatever its kind: the bind point the settings models
// use, so a page hands out values and edit notices rather than its widgets.
//   QSpinBox / QDoubleSpinBox -> number; QComboBox -> the number of the selected item;
//   QLineEdit -> text; QCheckBox -> bool.

#include <QVariant>

#include <functional>

class QObject;
class QWidget;

QVariant FieldValue(const QWidget* field);
// Sets the value without announcing an edit; a combo selects the item carrying the number
// (none when no item has it); a spin's range and an edit's length widen to take the value.
void SetFieldValue(QWidget* field, const QVariant& value);
// Calls edited whenever the operator changes the field.
void OnFieldEdited(QWidget* field, QObject* context, const std::function<void()>& edited);
