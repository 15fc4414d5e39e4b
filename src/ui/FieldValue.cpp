/*
 * Reads, writes and watches a page's edit control whatever its kind. It tries qobject_cast against
 * spin box, double spin box, combo box, line edit and check box, in that order. A widget of any
 * other kind reads as an invalid QVariant, ignores writes and gets no edit handler.
 */
#include "ui/FieldValue.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>

QVariant FieldValue(const QWidget* field) {
    if (auto* spin = qobject_cast<const QSpinBox*>(field))
        return spin->value();
    if (auto* real = qobject_cast<const QDoubleSpinBox*>(field))
        return real->value();
    // With no item selected, currentData is an invalid QVariant, which TakeSetupValue and
    // TakeInOutValue skip.
    if (auto* combo = qobject_cast<const QComboBox*>(field))
        return combo->currentData();
    if (auto* edit = qobject_cast<const QLineEdit*>(field))
        return edit->text();
    if (auto* box = qobject_cast<const QCheckBox*>(field))
        return box->isChecked();
    return {};
}

void SetFieldValue(QWidget* field, const QVariant& value) {
    if (!field)
        return;
    // Signals stay blocked until the function returns, so a value shown from the model does not
    // come back as an operator edit.
    const QSignalBlocker quiet(field);
    if (auto* spin = qobject_cast<QSpinBox*>(field)) {
        // A value from the device outside the control's range widens the range: the control
        // shows what the device holds and an upload sends it back unchanged, never clamped.
        const int v = value.toInt();
        // Example: a spin box ranged 0 to 99 that is given 150 gets maximum 150 and shows 150.
        if (v < spin->minimum())
            spin->setMinimum(v);
        if (v > spin->maximum())
            spin->setMaximum(v);
        spin->setValue(v);
    } else if (auto* real = qobject_cast<QDoubleSpinBox*>(field))
        real->setValue(value.toDouble());
    else if (auto* combo = qobject_cast<QComboBox*>(field))
        combo->setCurrentIndex(combo->findData(value.toInt()));
    else if (auto* edit = qobject_cast<QLineEdit*>(field)) {
        // Likewise a received text longer than the field allows is shown whole.
        const QString text = value.toString();
        if (text.size() > edit->maxLength())
            edit->setMaxLength(int(text.size()));
        edit->setText(text);
    } else if (auto* box = qobject_cast<QCheckBox*>(field))
        box->setChecked(value.toBool());
}

void OnFieldEdited(QWidget* field, QObject* context, const std::function<void()>& edited) {
    // Combo activated, line edit textEdited and check box clicked fire only on operator action.
    // The spin boxes' valueChanged also fires on setValue, which SetFieldValue silences with its
    // blocker.
    if (auto* spin = qobject_cast<QSpinBox*>(field))
        QObject::connect(spin, &QSpinBox::valueChanged, context, [edited] { edited(); });
    else if (auto* real = qobject_cast<QDoubleSpinBox*>(field))
        QObject::connect(real, &QDoubleSpinBox::valueChanged, context, [edited] { edited(); });
    else if (auto* combo = qobject_cast<QComboBox*>(field))
        QObject::connect(combo, &QComboBox::activated, context, [edited] { edited(); });
    else if (auto* edit = qobject_cast<QLineEdit*>(field))
        QObject::connect(edit, &QLineEdit::textEdited, context, [edited] { edited(); });
    else if (auto* box = qobject_cast<QCheckBox*>(field))
        QObject::connect(box, &QCheckBox::clicked, context, [edited] { edited(); });
}
