#pragma once
// The "Device Setup" page: the device identity, extra parameters, single settings and the
// authorized numbers grid, in a scrolling area above the page's bottom bar. The page owns its
// controls; the settings and numbers models bind through the operations below.

#include "firmware/IdentityView.h"

#include "config/Setting.h"
#include <QVariant>

#include <QWidget>

#include <memory>

class TSettingFields;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStandardItemModel;
class QTableView;

class TSetupPage : public QWidget {
    Q_OBJECT
public:
    explicit TSetupPage(QWidget* parent = nullptr);
    ~TSetupPage() override;

    // With room for the groups a unit's firmware may still show: the window's first size
    // leaves space for them above the grid's rows.
    QSize sizeHint() const override;
    // The groups of single settings stand side by side in one row when the page is this wide
    // (then nothing of them scrolls); narrower, the two setting groups stand one above the
    // other beside the device's identity.
    // least: the device's identity at its least width (it takes what is left); otherwise at
    // the width it asks for.
    int OneRowWidth(bool least = false) const;

    // Bind points of the settings values model.
    QVariant Value(Setting setting) const;
    void SetValue(Setting setting, const QVariant& value); // announces no edit

    // The grid the numbers table model goes into, and its lookup tables (fields ID, MODE).
    QTableView* NumbersGridView() const { return NumbersGrid; }
    QStandardItemModel* IncomingCallTable() const { return IncomingCallMT; }
    QStandardItemModel* ActionInsTable() const { return ActionInsMT; }

    // Start values and texts.
    void FillModeCombos(bool keepSelection);
    void SelectStartValues();
    void FillLookupTables();
    void Relabel(bool unauthorizedSmsDisable);
    void RelabelLookupTables();

    // "Read first five" while the unit is awaited back (searched for, or a USB unit lost):
    // shown disabled, since it could reach nothing.
    void SetUnitAwaited(bool awaited);

    // Identity of the connected device.
    void ShowDevInfoCaption(const QString& text);
    void ShowSerialNumber(const QString& text);
    void ShowSimId(const QString& text);
    void ShowVersionFeatures(const VersionFeatures& features);

    // The page opens at its top, where the device info is.
    void ScrollToTop();
    // The line that tells where the page's values and numbers came from.
    void ShowValuesOrigin(const QString& text);
    // The setting's control takes the input focus (after its value was refused).
    void FocusField(Setting setting);
    // Marks a value its row refuses on its field (why: the check's words; empty: clears it).
    void MarkFault(Setting setting, const QString& why);
    // Marks a value changed since it was last read or uploaded.
    void MarkChanged(Setting setting, bool changed);

signals:
    void ValueEdited(Setting setting);
    void ReadClicked(Setting setting);
    void UploadClicked(Setting setting);
    void ReadAllNumbersClicked();
    void UploadNumbersClicked();
    void ReadFirstFiveClicked();
    void ReadPageClicked();   // ReadSetupBtn
    void UploadPageClicked(); // UploadSetupBtn

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* BuildContent();
    void FitSettingsArea();
    void ArrangeGroups(bool oneRow);
    // One row or two, as the page's width allows now.
    void FollowWidth();
    // As wide as the extra parameters ask when the unit shows them all.
    int ExtraParamsWidth() const;

    // The controls of the page's single settings, built from their rows.
    std::unique_ptr<TSettingFields> m_fields;
    QScrollArea* SetupScroll = nullptr;
    QGridLayout* m_groups = nullptr;
    bool m_oneRow = false;
    QGroupBox* ExtraParamsGB = nullptr;
    QGroupBox* SettingsGB = nullptr;
    QGroupBox* PhoneNumberGB = nullptr;
    QTableView* NumbersGrid = nullptr;
    QPushButton* ReadAllNumsBtnClick = nullptr;
    QPushButton* UploadAllNumsBtn = nullptr;
    QPushButton* ReadFirstFiveBtn = nullptr;
    QGroupBox* DeviceNameGB = nullptr;
    QLabel* DevInfoLbl = nullptr;
    QLabel* DevInfoCaptionLbl = nullptr;
    QLabel* SerialNumL = nullptr;
    QLineEdit* SerialNumEdit = nullptr;
    QLabel* SIMLbl = nullptr;
    QLineEdit* SIMEdit = nullptr;
    QLabel* SetupOriginLbl = nullptr;
    QPushButton* ReadSetupBtn = nullptr;
    QPushButton* UploadSetupBtn = nullptr;
    QStandardItemModel* IncomingCallMT = nullptr;
    QStandardItemModel* ActionInsMT = nullptr;
};
