#include "ui/SetupPage.h"

#include "config/SettingsCatalogue.h"

#include "resources/StringTable.h"
#include "ui/FieldValue.h"
#include "ui/LayoutTexts.h"
#include "ui/ModeLists.h"
#include "ui/NumbersGrid.h"
#include "ui/SettingFields.h"
#include "ui/WidgetNaming.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {

constexpr int kSpinWidth = 90;

QLineEdit* MakeReadOnlyEdit(const char* name) {
    auto* edit = MakeNamed<QLineEdit>(name);
    edit->setReadOnly(true);
    edit->setMaxLength(63);
    QPalette pal = edit->palette();
    pal.setColor(QPalette::Base, QColor(212, 208, 200));
    edit->setPalette(pal);
    return edit;
}

QStandardItemModel* MakeLookupTable(const char* name, QObject* parent) {
    auto* table = new QStandardItemModel(0, 2, parent);
    table->setObjectName(QLatin1String(name));
    table->setHorizontalHeaderLabels({QStringLiteral("ID"), QStringLiteral("MODE")});
    return table;
}

void Caption(QAbstractButton* b, quint16 id) {
    b->setText(LoadText(id));
}
void Caption(QLabel* l, quint16 id) {
    l->setText(LoadText(id));
}
void Caption(QGroupBox* g, quint16 id) {
    g->setTitle(LoadText(id));
}
} // namespace

TSetupPage::TSetupPage(QWidget* parent)
    : QWidget(parent),
      m_fields(std::make_unique<TSettingFields>(SettingTab::DeviceSetup, kSpinWidth)) {
    setObjectName(QStringLiteral("SetupTab"));
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(2, 2, 2, 2);

    // The single settings scroll by themselves above the numbers grid; the grid is no part of
    // that scrolling area, so a wheel over either moves only what is under the pointer.
    SetupScroll = MakeNamed<QScrollArea>("SetupScroll");
    SetupScroll->setWidgetResizable(true);
    SetupScroll->setFrameShape(QFrame::NoFrame);
    SetupScroll->setWidget(BuildContent());
    // Never taller than its groups: the room left goes to the grid.
    SetupScroll->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);

    auto* bar = new QHBoxLayout;
    ReadSetupBtn = MakeNamed<QPushButton>("ReadSetupBtn");
    UploadSetupBtn = MakeNamed<QPushButton>("UploadSetupBtn");
    // Where the values shown came from: the unit, a file or the start-up defaults.
    SetupOriginLbl = MakeNamed<QLabel>("SetupOriginLbl");
    SetupOriginLbl->setWordWrap(true);
    bar->addWidget(SetupOriginLbl, 1);
    bar->addWidget(ReadSetupBtn);
    bar->addWidget(UploadSetupBtn);

    page->addWidget(SetupScroll);
    page->addWidget(PhoneNumberGB, 1);
    page->addLayout(bar);
    FitSettingsArea();

    IncomingCallMT = MakeLookupTable("IncomingCallMT", this);
    ActionInsMT = MakeLookupTable("ActionInsMT", this);

    for (const TSettingControls& row : m_fields->All()) {
        const Setting setting = row.Which;
        OnFieldEdited(row.Field, this, [this, setting] { emit ValueEdited(setting); });
        connect(row.Read, &QPushButton::clicked, this,
                [this, setting] { emit ReadClicked(setting); });
        connect(row.Upload, &QPushButton::clicked, this,
                [this, setting] { emit UploadClicked(setting); });
    }
    connect(ReadAllNumsBtnClick, &QPushButton::clicked, this, &TSetupPage::ReadAllNumbersClicked);
    connect(UploadAllNumsBtn, &QPushButton::clicked, this, &TSetupPage::UploadNumbersClicked);
    connect(ReadFirstFiveBtn, &QPushButton::clicked, this, &TSetupPage::ReadFirstFiveClicked);
    connect(ReadSetupBtn, &QPushButton::clicked, this, &TSetupPage::ReadPageClicked);
    connect(UploadSetupBtn, &QPushButton::clicked, this, &TSetupPage::UploadPageClicked);

    // Shown by the version reply of a device whose firmware has them.
    ShowVersionFeatures(VersionFeatures{});
}

TSetupPage::~TSetupPage() = default;

QSize TSetupPage::sizeHint() const {
    QSize hint = QWidget::sizeHint();
    // The extra parameters are three setting rows, as SettingsGB below them is.
    if (ExtraParamsGB->isHidden())
        hint.rheight() += SettingsGB->sizeHint().height();
    return hint;
}

QWidget* TSetupPage::BuildContent() {
    auto* content = new QWidget;
    auto* columns = new QGridLayout(content);
    columns->setContentsMargins(0, 0, 0, 0);

    ExtraParamsGB = MakeNamed<QGroupBox>("ExtraParamsGB");
    auto* extra = new QGridLayout(ExtraParamsGB);
    m_fields->Place(extra, SettingGroup::ExtraParams);
    extra->setColumnStretch(4, 1);

    SettingsGB = MakeNamed<QGroupBox>("SettingsGB");
    auto* settings = new QGridLayout(SettingsGB);
    m_fields->Place(settings, SettingGroup::General);
    settings->setColumnStretch(4, 1);

    PhoneNumberGB = MakeNamed<QGroupBox>("PhoneNumberGB");
    auto* numbers = new QVBoxLayout(PhoneNumberGB);
    NumbersGrid = MakeNamed<TNumbersTableView>("NumbersGrid");
    NumbersGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    NumbersGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    NumbersGrid->setSortingEnabled(false);
    NumbersGrid->verticalHeader()->hide();
    NumbersGrid->setMinimumHeight(120);
    auto* numberButtons = new QHBoxLayout;
    ReadAllNumsBtnClick = MakeNamed<QPushButton>("ReadAllNumsBtnClick");
    UploadAllNumsBtn = MakeNamed<QPushButton>("UploadAllNumsBtn");
    ReadFirstFiveBtn = MakeNamed<QPushButton>("ReadFirstFiveBtn");
    numberButtons->addWidget(ReadAllNumsBtnClick);
    numberButtons->addWidget(UploadAllNumsBtn);
    numberButtons->addWidget(ReadFirstFiveBtn);
    numberButtons->addStretch(1);
    numbers->addWidget(NumbersGrid, 1);
    numbers->addLayout(numberButtons);

    DeviceNameGB = MakeNamed<QGroupBox>("DeviceNameGB");
    auto* device = new QGridLayout(DeviceNameGB);
    DevInfoLbl = MakeNamed<QLabel>("DevInfoLbl");
    DevInfoCaptionLbl = MakeNamed<QLabel>("DevInfoCaptionLbl");
    QFont bold = DevInfoCaptionLbl->font();
    bold.setBold(true);
    DevInfoCaptionLbl->setFont(bold);
    QPalette blue = DevInfoCaptionLbl->palette();
    blue.setColor(QPalette::WindowText, QColor(0, 0, 255));
    DevInfoCaptionLbl->setPalette(blue);
    DevInfoCaptionLbl->setTextInteractionFlags(Qt::TextSelectableByMouse);
    device->addWidget(DevInfoLbl, 0, 0);
    device->addWidget(DevInfoCaptionLbl, 0, 1, 1, 3);
    m_fields->Place(device, SettingGroup::Device);
    SerialNumL = MakeNamed<QLabel>("SerialNumL");
    SerialNumEdit = MakeReadOnlyEdit("SerialNumEdit");
    device->addWidget(SerialNumL, 2, 0);
    device->addWidget(SerialNumEdit, 2, 1);
    SIMLbl = MakeNamed<QLabel>("SIMLbl", LayoutText::SimLabel());
    SIMEdit = MakeReadOnlyEdit("SIMEdit");
    device->addWidget(SIMLbl, 3, 0);
    device->addWidget(SIMEdit, 3, 1);
    device->setColumnStretch(1, 1);

    // Side by side, so that the grid below keeps the height: the device's identity first, as
    // it is what a technician checks on opening the page.
    columns->addWidget(DeviceNameGB, 0, 0, 2, 1, Qt::AlignTop);
    columns->addWidget(ExtraParamsGB, 0, 1, Qt::AlignTop);
    columns->addWidget(SettingsGB, 1, 1, Qt::AlignTop);
    columns->setColumnStretch(0, 1);
    columns->setColumnStretch(1, 1);
    columns->setRowStretch(2, 1);
    return content;
}

QVariant TSetupPage::Value(Setting setting) const {
    return FieldValue(m_fields->Of(setting).Field);
}

void TSetupPage::SetValue(Setting setting, const QVariant& value) {
    SetFieldValue(m_fields->Of(setting).Field, value);
}

void TSetupPage::FillModeCombos(bool keepSelection) {
    m_fields->FillChoices(keepSelection);
}

void TSetupPage::SelectStartValues() {
    m_fields->SelectStartValues();
}

void TSetupPage::FillLookupTables() {
    FillLookupTable(IncomingCallMT, IncomingCallList());
    FillLookupTable(ActionInsMT, InputActionList());
}

void TSetupPage::RelabelLookupTables() {
    if (IncomingCallMT->rowCount() > 0) {
        IncomingCallMT->setHeaderData(1, Qt::Horizontal, LoadText(26));
        RelabelLookupTable(IncomingCallMT, IncomingCallList());
    }
    RelabelLookupTable(ActionInsMT, InputActionList());
}

void TSetupPage::Relabel(bool unauthorizedSmsDisable) {
    Caption(PhoneNumberGB, 152);
    Caption(DevInfoLbl, 11);
    Caption(SerialNumL, 12);
    Caption(ReadAllNumsBtnClick, 104);
    Caption(UploadAllNumsBtn, 105);
    Caption(ReadFirstFiveBtn, 120);
    Caption(ReadSetupBtn, 106);
    Caption(UploadSetupBtn, 107);
    m_fields->Relabel(unauthorizedSmsDisable);
    FitSettingsArea(); // the groups are as wide as their texts in this language
}

void TSetupPage::ShowDevInfoCaption(const QString& text) {
    DevInfoCaptionLbl->setText(text);
}

void TSetupPage::ShowSerialNumber(const QString& text) {
    SerialNumEdit->setText(text);
}

void TSetupPage::ShowSimId(const QString& text) {
    SIMEdit->setText(text);
}

void TSetupPage::ShowVersionFeatures(const VersionFeatures& f) {
    m_fields->ShowHeld(f);
    // A group whose settings this unit has none of is not shown at all.
    ExtraParamsGB->setVisible(TSettingFields::AnyHeld(f, SettingGroup::ExtraParams));
    FitSettingsArea();
}

void TSetupPage::FitSettingsArea() {
    // The scrolling area grows to its groups' height and no further.
    QWidget* content = SetupScroll->widget();
    if (QLayout* layout = content->layout())
        layout->invalidate();
    SetupScroll->setMaximumHeight(content->sizeHint().height() + 2 * SetupScroll->frameWidth());
    SetupScroll->updateGeometry();
}

void TSetupPage::ScrollToTop() {
    SetupScroll->verticalScrollBar()->setValue(0);
}

void TSetupPage::FocusField(Setting setting) {
    QWidget* field = m_fields->Of(setting).Field;
    // The page scrolls; the control must be in sight when it gets the focus.
    SetupScroll->ensureWidgetVisible(field);
    field->setFocus();
}

void TSetupPage::ShowValuesOrigin(const QString& text) {
    SetupOriginLbl->setText(text);
}

void TSetupPage::MarkFault(Setting setting, const QString& why) {
    m_fields->MarkFault(setting, why);
}
