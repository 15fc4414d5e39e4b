#pragma once
// The controls of a page's single settings, built from their rows: caption, value control with
// the row's range, choices or length, hints, and the read and upload buttons. A page places
// them in its groups, relabels them and shows those the unit holds; nothing of a setting's
// range or texts is written a second time in a page.

#include "config/SettingsCatalogue.h"
#include "firmware/IdentityView.h"

#include <QList>

#include <vector>

class QGridLayout;
class QLabel;
class QPushButton;
class QSpinBox;
class QWidget;

struct TSettingControls {
    Setting Which = Setting::DeviceName;
    QLabel* Label = nullptr;    // a labelled setting's caption
    QWidget* Field = nullptr;   // QLineEdit, QSpinBox, QComboBox or QCheckBox
    QSpinBox* Period = nullptr; // an output's period
    QPushButton* Read = nullptr;
    QPushButton* Upload = nullptr;

    QList<QWidget*> Widgets() const;
};

class TSettingFields {
public:
    // The controls of every setting on the tab; spins are at least spinWidth wide.
    TSettingFields(SettingTab tab, int spinWidth);

    const TSettingControls& Of(Setting s) const;
    const std::vector<TSettingControls>& All() const { return m_controls; }

    // Adds the controls of the group's settings in one grid row (every row: -1), left to right.
    void Place(QGridLayout* grid, SettingGroup group, int row = -1) const;

    // Texts of the current language; altCaptions: the unit can turn SMS replies to unknown
    // callers off, which some captions say.
    void Relabel(bool altCaptions) const;
    // The lists' items in the current language; keeps each list's item, or selects the first.
    void FillChoices(bool keepSelection) const;
    // The lists show their settings' start values.
    void SelectStartValues() const;
    // A value its row refuses is marked where it stands: colour, and the check's words as the
    // field's hint until the value is right again (why empty).
    void MarkFault(Setting s, const QString& why) const;
    // A value changed since it was last read or uploaded (from a file, typed) is marked by a
    // colour of its own until it is uploaded or read again (the properties "changedSinceRead"
    // and "valueFault" tell the marks a field has).
    void MarkChanged(Setting s, bool changed) const;
    // Shows the settings the unit holds and hides those it does not.
    void ShowHeld(const VersionFeatures& features) const;
    // Whether the unit holds a setting of the group (in that grid column; -1: any).
    static bool AnyHeld(const VersionFeatures& features, SettingGroup group, int column = -1);

private:
    static void PaintMarks(QWidget* field);

    std::vector<TSettingControls> m_controls;
};
