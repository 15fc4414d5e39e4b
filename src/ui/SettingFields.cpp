/*
 * Builds a caption, value control, optional period spin and read and upload buttons for each
 * setting a tab shows, from that setting's catalogue row, and keeps them in one vector in tab
 * order. A page places these controls into its grids by group, row and column. It then calls
 * Relabel and FillChoices for the current language, SelectStartValues for the defaults and
 * ShowHeld once a unit's features are known. MarkFault and MarkChanged store two dynamic
 * properties on a field, and PaintMarks turns them into a single background colour, so neither
 * mark wipes out the other.
 */
#include "ui/SettingFields.h"

#include "resources/StringTable.h"
#include "ui/LayoutTexts.h"
#include "ui/SettingNames.h"
#include "ui/SmallButtons.h"
#include "ui/SpinFormat.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>

#include <algorithm>
#include <stdexcept>

namespace {

template <class W> W* Named(const QString& name) {
    auto* w = new W;
    w->setObjectName(name);
    return w;
}

QSpinBox* MakeSpin(const QString& name, int min, int max, int value, int width) {
    auto* se = Named<QSpinBox>(name);
    se->setRange(min, max);
    se->setValue(value);
    se->setMinimumWidth(width);
    return se;
}

// The lowest value a spin offers: 0 too when the row allows it besides its range.
int SpinMin(const ValueRule& rule) {
    // For example, with Min 5, Max 60 and ZeroToo the spin offers 0 to 60 and its range hint reads
    // "0-60".
    return rule.ZeroToo ? 0 : rule.Min;
}

QWidget* MakeField(const SettingSpec& spec, const QString& name, int spinWidth) {
    const ValueRule& rule = spec.Value;
    switch (spec.Kind) {
    case FieldKind::Text: {
        auto* edit = Named<QLineEdit>(name);
        edit->setMaxLength(rule.MaxText);
        return edit;
    }
    case FieldKind::Spin: {
        // The spin starts at the row's default. A spin without a unit gets the plain count format
        // here; a spin with a unit gets its unit text later, in Relabel.
        QSpinBox* se = MakeSpin(name, SpinMin(rule), rule.Max, rule.Default, spinWidth);
        if (spec.Texts.Unit == 0)
            ApplyDisplayFormat(se, LayoutText::CountFormat());
        if (spec.Texts.FieldHint == 0) // a plain count tells its range
            se->setToolTip(QStringLiteral("%1-%2").arg(SpinMin(rule)).arg(rule.Max));
        return se;
    }
    case FieldKind::List:
    case FieldKind::Output: {
        auto* combo = Named<QComboBox>(name);
        // The list texts change with the language: the width follows them.
        combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        return combo;
    }
    case FieldKind::Check:
        return Named<QCheckBox>(name);
    }
    // Reached only for a kind outside the listed cases, which leaves the controls with a null
    // Field.
    return nullptr;
}

TSettingControls Build(Setting s, int spinWidth) {
    const SettingSpec& spec = SpecOf(s);
    const SettingControlNames names = ControlNamesOf(s);
    TSettingControls c;
    c.Which = s;
    // Only labelled settings get a caption. The others keep a null Label, which Place, Relabel and
    // Widgets check for.
    if (spec.Place.Labelled)
        c.Label = Named<QLabel>(names.Label);
    c.Field = MakeField(spec, names.Field, spinWidth);
    if (spec.Kind == FieldKind::Output) {
        const PeriodRule& p = spec.Period;
        // The period spin has the row's period range and default; the output's mode goes in the
        // list held by Field.
        c.Period = MakeSpin(names.Period, p.PickMin, p.Max, p.Default, spinWidth);
    }
    // The layout names are QStrings, while the button helpers take a C string, hence the Latin-1
    // conversion.
    c.Read = MakeReadButton(names.Read.toLatin1().constData());
    c.Upload = MakeUploadButton(names.Upload.toLatin1().constData());
    const ActionHints& hints = spec.Texts.Actions;
    // English hints are set once here and never replaced; Relabel sets the other hints in the
    // current language.
    if (hints.English) {
        c.Read->setToolTip(EnglishText(hints.Read));
        c.Upload->setToolTip(EnglishText(hints.Upload));
    }
    return c;
}

} // namespace

QList<QWidget*> TSettingControls::Widgets() const {
    QList<QWidget*> widgets;
    // Null parts such as a missing label or period are skipped, so callers can use every entry
    // without checking it.
    for (QWidget* w : std::initializer_list<QWidget*>{Label, Field, Period, Read, Upload}) {
        if (w)
            widgets.append(w);
    }
    return widgets;
}

TSettingFields::TSettingFields(SettingTab tab, int spinWidth) {
    for (const Setting s : SettingsOnTab(tab))
        m_controls.push_back(Build(s, spinWidth));
}

// Searches the tab's controls in order. A setting built for another tab throws std::logic_error
// instead of returning a null reference.
const TSettingControls& TSettingFields::Of(Setting s) const {
    for (const TSettingControls& c : m_controls) {
        if (c.Which == s)
            return c;
    }
    throw std::logic_error("setting shown on another page");
}

void TSettingFields::Place(QGridLayout* grid, SettingGroup group, int row) const {
    std::vector<const TSettingControls*> placed;
    for (const TSettingControls& c : m_controls) {
        const SettingPlace& at = SpecOf(c.Which).Place;
        if (at.Group == group && (row < 0 || at.Row == row))
            placed.push_back(&c);
    }
    // Stable sort, so settings sharing a row and column keep their catalogue order.
    std::stable_sort(placed.begin(), placed.end(), [](const auto* a, const auto* b) {
        const SettingPlace& pa = SpecOf(a->Which).Place;
        const SettingPlace& pb = SpecOf(b->Which).Place;
        return pa.Row != pb.Row ? pa.Row < pb.Row : pa.Column < pb.Column;
    });
    for (const TSettingControls* c : placed) {
        const SettingPlace& at = SpecOf(c->Which).Place;
        // Column is the field's column: the caption goes one to its left and the other parts take
        // the next columns. For example, a labelled spin at column 1 puts its caption in 0, field
        // in 1, read in 2 and upload in 3, while an output at column 1 puts its mode in 1, period
        // in 2, read in 3 and upload in 4.
        int column = at.Column;
        if (c->Label)
            grid->addWidget(c->Label, at.Row, column - 1);
        if (qobject_cast<QCheckBox*>(c->Field))
            grid->addWidget(c->Field, at.Row, column++, Qt::AlignCenter);
        else
            grid->addWidget(c->Field, at.Row, column++);
        if (c->Period)
            grid->addWidget(c->Period, at.Row, column++);
        grid->addWidget(c->Read, at.Row, column++);
        grid->addWidget(c->Upload, at.Row, column);
    }
}

void TSettingFields::Relabel(bool altCaptions) const {
    for (const TSettingControls& c : m_controls) {
        const SettingSpec& spec = SpecOf(c.Which);
        const SettingTexts& texts = spec.Texts;
        if (c.Label) {
            c.Label->setText(
                LoadText(altCaptions && texts.AltCaption ? texts.AltCaption : spec.CaptionId));
            c.Label->setToolTip(texts.LabelHint ? LoadText(texts.LabelHint) : QString());
        }
        // An output's unit and hint are its period's.
        QWidget* valued = c.Period ? c.Period : c.Field;
        if (texts.FieldHint)
            valued->setToolTip(LoadText(texts.FieldHint));
        // Only a spin with a unit id changes its display format. For an output this is the period
        // spin, not the mode list.
        if (auto* spin = qobject_cast<QSpinBox*>(valued); spin && texts.Unit)
            ApplyDisplayFormat(spin, LoadText(texts.Unit));
        if (!texts.Actions.English) {
            c.Read->setToolTip(LoadText(texts.Actions.Read));
            c.Upload->setToolTip(LoadText(texts.Actions.Upload));
        }
    }
}

void TSettingFields::FillChoices(bool keepSelection) const {
    for (const TSettingControls& c : m_controls) {
        auto* combo = qobject_cast<QComboBox*>(c.Field);
        if (!combo)
            continue;
        const ValueRule& rule = SpecOf(c.Which).Value;
        // The index is read before clear(), which empties the list and loses the selection.
        // Restoring it relies on the choice count being the same in every language.
        const int index = keepSelection ? combo->currentIndex() : 0;
        // Only the texts change: the mode handlers must not see a new selection (a Pulse output
        // would get its period reset by a language switch).
        const QSignalBlocker quiet(combo);
        combo->clear();
        for (int i = 0; i < rule.ChoiceCount; ++i)
            combo->addItem(LoadText(rule.Choices[i].TextId), rule.Choices[i].Code);
        combo->setCurrentIndex(index);
    }
}

void TSettingFields::SelectStartValues() const {
    for (const TSettingControls& c : m_controls) {
        if (auto* combo = qobject_cast<QComboBox*>(c.Field)) {
            const QSignalBlocker quiet(combo);
            // If the default is not among the codes, findData gives -1 and the list is left with
            // no selection.
            combo->setCurrentIndex(combo->findData(SpecOf(c.Which).Value.Default));
        }
    }
}

void TSettingFields::ShowHeld(const VersionFeatures& features) const {
    for (const TSettingControls& c : m_controls) {
        const SettingSpec& spec = SpecOf(c.Which);
        // A setting without a predicate is never hidden or shown here.
        if (spec.Offered.Predicate) { // a setting every unit holds stays as it is
            const bool held = features.Holds(spec.Offered.Needs);
            for (QWidget* w : c.Widgets())
                w->setVisible(held);
        }
        // Picks the caption from the unit's own capability, so a unit that is read later corrects
        // the choice Relabel made.
        if (c.Label && spec.Texts.AltCaption)
            c.Label->setText(
                LoadText(features.UnauthorizedSmsDisable ? spec.Texts.AltCaption : spec.CaptionId));
    }
}

bool TSettingFields::AnyHeld(const VersionFeatures& features, SettingGroup group, int column) {
    for (const Setting s : SettingsInGroup(group)) {
        const SettingSpec& spec = SpecOf(s);
        // A column of -1 accepts every column; the first setting the unit holds is enough.
        if ((column < 0 || spec.Place.Column == column) && features.Holds(spec.Offered.Needs))
            return true;
    }
    return false;
}

void TSettingFields::MarkFault(Setting s, const QString& why) const {
    QWidget* field = Of(s).Field;
    // Worked sequence: the first fault saves the current hint in plainToolTip, paints the field
    // red and shows why. The same why again returns early. An empty why clears the mark, repaints
    // and puts the saved hint back. An empty why on an unmarked field does nothing.
    const bool marked = field->property("valueFault").toBool();
    if (!marked && why.isEmpty())
        return;
    if (marked && field->toolTip() == why)
        return;
    if (!marked)
        field->setProperty("plainToolTip", field->toolTip());
    field->setProperty("valueFault", !why.isEmpty());
    PaintMarks(field);
    field->setToolTip(why.isEmpty() ? field->property("plainToolTip").toString() : why);
}

void TSettingFields::MarkChanged(Setting s, bool changed) const {
    QWidget* field = Of(s).Field;
    // An unchanged mark returns before repainting.
    if (field->property("changedSinceRead").toBool() == changed)
        return;
    field->setProperty("changedSinceRead", changed);
    PaintMarks(field);
}

// An empty style sheet returns the field to the application's normal look.
void TSettingFields::PaintMarks(QWidget* field) {
    // A refused value outweighs a changed one: it cannot be uploaded as it is.
    if (field->property("valueFault").toBool())
        field->setStyleSheet(QStringLiteral("background-color: #ffd0d0;"));
    else if (field->property("changedSinceRead").toBool())
        field->setStyleSheet(QStringLiteral("background-color: #fff2a8;"));
    else
        field->setStyleSheet(QString());
}
