// The pages' single-setting controls come from the settings' rows: each row yields its control
// on its page with the row's range, list or length, its caption and its read and upload
// buttons; the unit's versions show or hide it; the enabling rules reach its buttons.

#include "common/WindowControls.h"
#include "config/SettingsCatalogue.h"
#include "config/SettingsValues.h"
#include "resources/SettingsLocation.h"
#include "resources/StringTable.h"
#include "session/DeviceSession.h"
#include "ui/EnablingRules.h"
#include "ui/MainWindow.h"
#include "ui/SettingNames.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// A control by its name; an empty name finds nothing (findChild would take any).
template <class T> T* Named(const QWidget* page, const QString& name) {
    return name.isEmpty() ? nullptr : page->findChild<T*>(name);
}

// Only DeviceSetup settings are looked for on the setup page; every other tab value maps to the
// In/Out page.
const char* PageOf(const SettingSpec& spec) {
    return spec.Tab == SettingTab::DeviceSetup ? "SetupTab" : "InTab";
}

// Adds one data row per setting index from 0 to SettingCount - 1, named by the setting's key, so a
// failure names the setting. Both data functions share it.
void AddEveryRow() {
    QTest::addColumn<int>("setting");
    for (int i = 0; i < SettingCount; ++i)
        QTest::newRow(SpecOf(Setting(i)).Key) << i;
}

} // namespace

class TestSettingFields : public QObject {
    Q_OBJECT

private slots:
    // Each test gets a fresh temporary settings folder and a freshly built window. The override is
    // set before the window is constructed, so the window is built against the empty folder. Files
    // written by one test therefore cannot change the start values another test reads.
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        SetSettingsBaseFolderOverride(m_dir->path());
        SetUiLanguage(LangEnglish);
        m_window = std::make_unique<TKVServMainF>();
    }
    // Tears down in the reverse order of init: the window goes before the override is cleared and
    // the folder is removed.
    void cleanup() {
        m_window.reset();
        SetSettingsBaseFolderOverride(QString());
        m_dir.reset();
    }

    void everyRowHasItsControl_data() { AddEveryRow(); }
    void everyRowHasItsControl() {
        QFETCH(int, setting);
        const SettingSpec& spec = SpecOf(Setting(setting));
        const SettingControlNames names = ControlNamesOf(spec.Which);
        const QWidget* page = Ctl<QWidget>(*m_window, PageOf(spec));
        const ValueRule& rule = spec.Value;
        // The field must exist for every setting. The period and label names may be empty, in
        // which case Named returns null and the checks below expect the row to have no such
        // control.
        QWidget* field = Named<QWidget>(page, names.Field);
        QVERIFY2(field, qPrintable(names.Field));
        switch (spec.Kind) {
        case FieldKind::Text: {
            auto* edit = qobject_cast<QLineEdit*>(field);
            QVERIFY(edit);
            QCOMPARE(edit->maxLength(), rule.MaxText);
            break;
        }
        case FieldKind::Spin: {
            auto* spin = qobject_cast<QSpinBox*>(field);
            QVERIFY(spin);
            // A rule that allows zero must let the spin box reach 0 even when its minimum is
            // higher: Min 5 with ZeroToo gives a range starting at 0.
            QCOMPARE(spin->minimum(), rule.ZeroToo ? 0 : rule.Min);
            QCOMPARE(spin->maximum(), rule.Max);
            QCOMPARE(spin->value(), rule.Default);
            break;
        }
        case FieldKind::List:
        case FieldKind::Output: {
            auto* combo = qobject_cast<QComboBox*>(field);
            QVERIFY(combo);
            QCOMPARE(combo->count(), rule.ChoiceCount);
            // Items must follow the rule's choice order, each holding its code as item data and
            // its text loaded by text id.
            for (int i = 0; i < rule.ChoiceCount; ++i) {
                QCOMPARE(combo->itemData(i).toInt(), rule.Choices[i].Code);
                QCOMPARE(combo->itemText(i), LoadText(rule.Choices[i].TextId));
            }
            QCOMPARE(combo->currentData().toInt(), rule.Default);
            break;
        }
        case FieldKind::Check:
            QVERIFY(qobject_cast<QCheckBox*>(field));
            QCOMPARE(rule.ChoiceCount, 2); // off and on
            break;
        }
        auto* period = Named<QSpinBox>(page, names.Period);
        // A period spin box exists exactly for Output fields. Its lowest pickable value is
        // PickMin.
        QCOMPARE(period != nullptr, spec.Kind == FieldKind::Output);
        if (period) {
            QCOMPARE(period->minimum(), spec.Period.PickMin);
            QCOMPARE(period->maximum(), spec.Period.Max);
            QCOMPARE(period->value(), spec.Period.Default);
        }
        auto* label = Named<QLabel>(page, names.Label);
        // A caption label exists exactly when the row's place says it is labelled.
        QCOMPARE(label != nullptr, spec.Place.Labelled);
        if (label)
            QCOMPARE(label->text(), LoadText(spec.CaptionId));
        QVERIFY2(Named<QPushButton>(page, names.Read), qPrintable(names.Read));
        QVERIFY2(Named<QPushButton>(page, names.Upload), qPrintable(names.Upload));
    }

    // The values the tool holds before anything was read are the ones the controls show.
    void startValuesFollowTheRows_data() { AddEveryRow(); }
    void startValuesFollowTheRows() {
        QFETCH(int, setting);
        const SettingSpec& spec = SpecOf(Setting(setting));
        // The session's values are read before any device read. Text settings start empty, numeric
        // ones at the rule's default, and every setting's period at its period default.
        const SettingsValues& values = m_window->Session().Values();
        if (spec.Kind == FieldKind::Text)
            QVERIFY(values.Text(spec.Which).isEmpty());
        else
            QCOMPARE(values.Number(spec.Which), spec.Value.Default);
        QCOMPARE(values.Period(spec.Which), spec.Period.Default);
    }

    void unitVersionsShowTheirRows_data() {
        // Each data row pairs a firmware and a hardware number; the all-zero row is the unit that
        // reported nothing.
        QTest::addColumn<int>("fw");
        QTest::addColumn<int>("hw");
        QTest::newRow("not reported") << 0 << 0;
        QTest::newRow("1.17") << 117 << 110;
        QTest::newRow("1.21") << 121 << 110;
        QTest::newRow("2.03") << 203 << 220;
        QTest::newRow("2.04") << 204 << 220;
        QTest::newRow("2.12") << 212 << 220;
    }
    void unitVersionsShowTheirRows() {
        QFETCH(int, fw);
        QFETCH(int, hw);
        VersionFeatures f;
        f.FwVersion = fw;
        f.HwVersion = hw;
        // Applies the feature set built from the two numbers; Holds then decides, per row, whether
        // its controls should be visible.
        m_window->ShowVersionDependentControls(f);
        for (int i = 0; i < SettingCount; ++i) {
            const SettingSpec& spec = SpecOf(Setting(i));
            const SettingControlNames names = ControlNamesOf(spec.Which);
            const bool held = f.Holds(spec.Offered.Needs);
            for (const QString& name :
                 {names.Label, names.Field, names.Period, names.Read, names.Upload}) {
                if (name.isEmpty())
                    continue;
                const auto* w = m_window->findChild<QWidget*>(name);
                QVERIFY2(w, qPrintable(name));
                // Every named control of a row is hidden exactly when the versions do not hold
                // what the row needs. Empty names are skipped because the row has no such control.
                QVERIFY2(w->isHidden() != held, qPrintable(name));
            }
        }
    }

    // Every row's read and upload buttons follow the device rule: closed while nothing is
    // connected or a page without device work is shown, open on a settings page.
    void enablingCoversEveryRow() {
        // Every row's read and upload button names must appear in the enabling rules' list, or the
        // rules would never switch them.
        const QStringList& ruled = TEnablingRules::DeviceButtonNames();
        auto* tabs = Ctl<QTabWidget>(*m_window, "Tabset");
        // Looks the buttons up anew on each call. The first pass reports a missing one as
        // "missing"; the later passes rely on that pass having found them all.
        const auto rowButtons = [this] {
            QList<QPushButton*> buttons;
            for (int i = 0; i < SettingCount; ++i) {
                const SettingControlNames names = ControlNamesOf(Setting(i));
                for (const QString& name : {names.Read, names.Upload})
                    buttons.append(m_window->findChild<QPushButton*>(name));
            }
            return buttons;
        };
        for (int i = 0; i < SettingCount; ++i) {
            const SettingControlNames names = ControlNamesOf(Setting(i));
            QVERIFY2(ruled.contains(names.Read), qPrintable(names.Read));
            QVERIFY2(ruled.contains(names.Upload), qPrintable(names.Upload));
        }
        // The tabset is enabled and a page chosen before SetDeviceControls, because the result
        // depends on which page is current.
        m_window->SetTabsetEnabled(true); // as after a unit is identified
        tabs->setCurrentIndex(1);         // In/Out: the rule does not depend on the page's own rows
        m_window->SetDeviceControls(true);
        for (QPushButton* b : rowButtons())
            QVERIFY2(b && b->isEnabled(), b ? qPrintable(b->objectName()) : "missing");
        m_window->SetDeviceControls(false);
        for (QPushButton* b : rowButtons())
            QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));
        // On the Script page the buttons stay disabled even with device controls switched on.
        tabs->setCurrentIndex(2); // Script: no device work from here
        m_window->SetDeviceControls(true);
        for (QPushButton* b : rowButtons())
            QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));
    }

private:
    // Held through unique_ptr so init and cleanup can create and destroy the folder and window
    // around every test function.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TKVServMainF> m_window;
};

QTEST_MAIN(TestSettingFields)
#include "tst_setting_fields.moc"
