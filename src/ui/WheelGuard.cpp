#include "ui/WheelGuard.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QWidget>

namespace {

class TWheelGuard : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Wheel)
            return false;
        auto* field = static_cast<QWidget*>(watched);
        const QWidget* focus = QApplication::focusWidget();
        if (focus && (focus == field || field->isAncestorOf(focus)))
            return false;
        // Not handled here: the parent (the scrolling area) gets the wheel.
        event->ignore();
        return true;
    }
};

} // namespace

void WheelOnlyWhenFocused(QWidget& root) {
    auto* guard = new TWheelGuard(&root);
    QList<QWidget*> fields;
    for (QAbstractSpinBox* spin : root.findChildren<QAbstractSpinBox*>())
        fields.append(spin);
    for (QComboBox* box : root.findChildren<QComboBox*>())
        fields.append(box);
    for (QWidget* field : fields) {
        // The wheel no longer gives the focus either; a click or Tab does.
        if (field->focusPolicy() == Qt::WheelFocus)
            field->setFocusPolicy(Qt::StrongFocus);
        field->installEventFilter(guard);
    }
}
