#pragma once
// Measures a shown window's page as an operator sees it: every control of the page lies inside
// the window and, inside a scrolling area, inside what that area shows; no scrolling area of the
// page needs scrolling (item views and text views may scroll their rows, never sideways); no text
// is wider than the room its control gives it (labels, buttons, group titles, every item of a
// list, spins, read-only fields, the grid's headers). Texts are measured in the control's own
// font. Used by the layout test and by korvel-shots, which runs it on a real display.

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTableView>
#include <QTextEdit>
#include <QWidget>

#include <algorithm>

namespace LayoutProbe {

inline int TextWidth(const QFontMetrics& metrics, const QString& text) {
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest;
}

inline QString Plain(QString text) {
    return text.remove(QLatin1Char('&'));
}

inline QString Name(const QWidget* w) {
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                     : w->objectName();
}

// The widget shown wholly: inside the window and inside every scrolling area it is in.
inline bool WhollyInSight(const QWidget* widget, const QWidget* window, QString* where) {
    const QRect inWindow(widget->mapTo(window, QPoint(0, 0)), widget->size());
    if (!window->rect().contains(inWindow)) {
        *where = QStringLiteral("outside the window");
        return false;
    }
    for (const QWidget* up = widget->parentWidget(); up && up != window; up = up->parentWidget()) {
        auto* area = qobject_cast<const QAbstractScrollArea*>(up->parentWidget());
        if (!area || area->viewport() != up)
            continue;
        const QRect inViewport(widget->mapTo(up, QPoint(0, 0)), widget->size());
        if (!up->rect().contains(inViewport)) {
            *where = QStringLiteral("scrolled out of %1").arg(Name(area));
            return false;
        }
    }
    return true;
}

// Room for text inside a list's field, as the style draws it.
inline int ComboTextRoom(const QComboBox* combo) {
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = combo->isEditable();
    option.frame = combo->hasFrame();
    const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                       QStyle::SC_ComboBoxEditField, combo);
    // The style's own padding around the text of a non-editable field.
    return field.width() - (combo->isEditable() ? 4 : 2);
}

inline int SpinTextRoom(const QAbstractSpinBox* spin) {
    // The spin's own line edit, where the text is drawn, less the edit's margins.
    const QLineEdit* edit = spin->findChild<const QLineEdit*>();
    if (!edit)
        return spin->contentsRect().width();
    return edit->contentsRect().width() - edit->textMargins().left() - edit->textMargins().right() -
           4;
}

// The faults of one page (and of what is outside every page: the top area, the configuration
// bar). pages: the stack holding the pages; page: the one in view.
inline QStringList Faults(const QWidget& window, const QWidget* pages, const QWidget* page) {
    QStringList faults;
    const auto fault = [&faults](const QWidget* w, const QString& what) {
        faults << Name(w) + QStringLiteral(": ") + what;
    };
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(&window) || !widget->isVisible())
            continue;
        // Another page is not in sight.
        const QWidget* inPage = widget;
        while (inPage && inPage->parentWidget() != pages)
            inPage = inPage->parentWidget();
        if (inPage && inPage != page)
            continue;
        // Parts of a composite control (a spin's line edit, a view's scroll bars) go with it.
        if (qobject_cast<QAbstractSpinBox*>(widget->parentWidget()) ||
            qobject_cast<QComboBox*>(widget->parentWidget()) || widget->inherits("QScrollBar") ||
            widget->inherits("QHeaderView") || widget->inherits("QTabBar") ||
            widget->inherits("QDockWidget") || widget->window() != &window)
            continue;
        QString where;
        if (!WhollyInSight(widget, &window, &where)) {
            fault(widget, where);
            continue;
        }
        if (auto* area = qobject_cast<QScrollArea*>(widget)) {
            if (area->verticalScrollBar()->maximum() > 0)
                fault(widget,
                      QStringLiteral("scrolls %1 px").arg(area->verticalScrollBar()->maximum()));
            if (area->horizontalScrollBar()->maximum() > 0)
                fault(widget, QStringLiteral("scrolls sideways"));
        } else if (auto* view = qobject_cast<QAbstractItemView*>(widget)) {
            if (view->horizontalScrollBar()->isVisible() ||
                view->horizontalScrollBar()->maximum() > 0)
                fault(widget, QStringLiteral("scrolls sideways"));
        } else if (auto* label = qobject_cast<QLabel*>(widget)) {
            if (label->text().isEmpty() || label->wordWrap() || label->textFormat() == Qt::RichText)
                continue;
            const int need = TextWidth(label->fontMetrics(), Plain(label->text()));
            if (label->contentsRect().width() < need)
                fault(widget, QStringLiteral("%1 < %2 for \"%3\"")
                                  .arg(label->contentsRect().width())
                                  .arg(need)
                                  .arg(label->text()));
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            if (!button->text().isEmpty() && button->width() < button->sizeHint().width())
                fault(widget, QStringLiteral("%1 < %2 for \"%3\"")
                                  .arg(button->width())
                                  .arg(button->sizeHint().width())
                                  .arg(button->text()));
        } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
            if (group->width() < group->fontMetrics().horizontalAdvance(group->title()))
                fault(widget, QStringLiteral("title \"%1\" cut").arg(group->title()));
        } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            const int room = ComboTextRoom(combo);
            for (int i = 0; i < combo->count(); ++i) {
                int need = combo->fontMetrics().horizontalAdvance(combo->itemText(i));
                if (!combo->itemIcon(i).isNull())
                    need += combo->iconSize().width() + 4;
                if (room < need)
                    fault(widget, QStringLiteral("%1 < %2 for \"%3\"")
                                      .arg(room)
                                      .arg(need)
                                      .arg(combo->itemText(i)));
            }
        } else if (auto* spin = qobject_cast<QAbstractSpinBox*>(widget)) {
            // The text shown now, and room for its widest value (the spin's own measure).
            const int need = spin->fontMetrics().horizontalAdvance(spin->text());
            if (SpinTextRoom(spin) < need)
                fault(widget, QStringLiteral("%1 < %2 for \"%3\"")
                                  .arg(SpinTextRoom(spin))
                                  .arg(need)
                                  .arg(spin->text()));
            if (spin->width() < spin->minimumSizeHint().width())
                fault(widget, QStringLiteral("%1 < %2 for its widest value")
                                  .arg(spin->width())
                                  .arg(spin->minimumSizeHint().width()));
        } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            if (!edit->isReadOnly() || edit->text().isEmpty())
                continue;
            const int room = edit->contentsRect().width() - edit->textMargins().left() -
                             edit->textMargins().right() - 4;
            const int need = edit->fontMetrics().horizontalAdvance(edit->text());
            if (room < need)
                fault(widget,
                      QStringLiteral("%1 < %2 for \"%3\"").arg(room).arg(need).arg(edit->text()));
        }
    }
    return faults;
}

// The grid's rows shown whole.
inline int RowsInSight(const QTableView& grid) {
    const int row = grid.verticalHeader()->defaultSectionSize();
    return row > 0 ? grid.viewport()->height() / row : 0;
}

// Every column of the grid in sight without scrolling sideways.
inline bool AllColumnsInSight(const QTableView& grid) {
    return !grid.horizontalScrollBar()->isVisible() &&
           grid.viewport()->width() >= grid.horizontalHeader()->length();
}

} // namespace LayoutProbe
