#include "ui/SetupPage.h"

#include "config/SettingsCatalogue.h"

#include "resources/StringTable.h"
#include "ui/FieldValue.h"
#include "ui/LayoutTexts.h"
#include "ui/ModeLists.h"
#include "ui/NumbersGrid.h"
#include "ui/SettingFields.h"
#include "ui/WidgetNaming.h"

#include <QEvent>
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
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kSpinWidth = 90;
// An ICCID has at most 20 digits; serial numbers have 10.
constexpr int kLongestSimId = 20;
constexpr int kLongestSerial = 10;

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
    SetupScroll->widget()->installEventFilter(this);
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
    // Wide enough for the setting groups in one row, so that none of them scrolls.
    const QMargins around = layout()->contentsMargins();
    // A few characters more: what a unit tells (its version, its texts) may widen a group.
    const int reserve = 4 * fontMetrics().averageCharWidth();
    hint.setWidth(std::max(hint.width(), OneRowWidth() + reserve + around.left() + around.right()));
    // Narrower, the extra parameters are three setting rows, as SettingsGB below them is.
    if (!m_oneRow && ExtraParamsGB->isHidden())
        hint.rheight() += SettingsGB->sizeHint().height();
    return hint;
}

int TSetupPage::OneRowWidth(bool least) const {
    // Each group as wide as it asks (its texts in this language), the spacing between them and
    // the scrolling area's frame. The extra parameters count even before a unit shows them: the
    // room is kept for them.
    const int device =
        least ? DeviceNameGB->minimumSizeHint().width() : DeviceNameGB->sizeHint().width();
    return device + ExtraParamsWidth() + SettingsGB->sizeHint().width() +
           2 * m_groups->horizontalSpacing() + 2 * SetupScroll->frameWidth();
}

int TSetupPage::ExtraParamsWidth() const {
    // Caption, field and the two buttons in their grid columns, each as wide as its widest.
    int columns[4] = {0, 0, 0, 0};
    for (const Setting s : SettingsInGroup(SettingGroup::ExtraParams)) {
        const TSettingControls& c = m_fields->Of(s);
        const QWidget* parts[4] = {c.Label, c.Field, c.Read, c.Upload};
        for (int i = 0; i < 4; ++i)
            if (parts[i])
                columns[i] = std::max(columns[i], parts[i]->sizeHint().width());
        // A caption that reads otherwise on a unit that can turn SMS replies off.
        const SettingSpec& spec = SpecOf(s);
        if (c.Label && spec.Texts.AltCaption) {
            const QFontMetrics metrics = c.Label->fontMetrics();
            const int beside =
                c.Label->sizeHint().width() - metrics.horizontalAdvance(c.Label->text());
            for (const quint16 id : {spec.CaptionId, spec.Texts.AltCaption})
                columns[0] = std::max(columns[0], metrics.horizontalAdvance(LoadText(id)) + beside);
        }
    }
    auto* grid = static_cast<const QGridLayout*>(ExtraParamsGB->layout());
    const QMargins margins = grid->contentsMargins();
    const int inside = columns[0] + columns[1] + columns[2] + columns[3] +
                       3 * grid->horizontalSpacing() + margins.left() + margins.right();
    return std::max(
        {inside, ExtraParamsGB->sizeHint().width(), ExtraParamsGB->minimumSizeHint().width()});
}

void TSetupPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FollowWidth();
}

bool TSetupPage::eventFilter(QObject* watched, QEvent* event) {
    // The groups asked for other room (a caption, a unit's identity, a language): one row may
    // fit now, or no longer.
    if (event->type() == QEvent::LayoutRequest && watched == SetupScroll->widget())
        FollowWidth();
    return QWidget::eventFilter(watched, event);
}

void TSetupPage::FollowWidth() {
    const QMargins around = layout()->contentsMargins();
    const bool oneRow = width() - around.left() - around.right() >= OneRowWidth(true);
    if (oneRow != m_oneRow)
        ArrangeGroups(oneRow);
}

void TSetupPage::ArrangeGroups(bool oneRow) {
    m_oneRow = oneRow;
    for (QWidget* group : {static_cast<QWidget*>(DeviceNameGB),
                           static_cast<QWidget*>(ExtraParamsGB), static_cast<QWidget*>(SettingsGB)})
        m_groups->removeWidget(group);
    // The device's identity first, as it is what a technician checks on opening the page.
    if (oneRow) {
        m_groups->addWidget(DeviceNameGB, 0, 0, Qt::AlignTop);
        m_groups->addWidget(ExtraParamsGB, 0, 1, Qt::AlignTop);
        m_groups->addWidget(SettingsGB, 0, 2, Qt::AlignTop);
    } else {
        m_groups->addWidget(DeviceNameGB, 0, 0, 2, 1, Qt::AlignTop);
        m_groups->addWidget(ExtraParamsGB, 0, 1, Qt::AlignTop);
        m_groups->addWidget(SettingsGB, 1, 1, Qt::AlignTop);
    }
    if (SetupScroll && SetupScroll->widget()) // not yet while the page is built
        FitSettingsArea();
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

    // Side by side, so that the grid below keeps the height. The device's identity takes what
    // room is left; the setting groups keep the width their texts need.
    m_groups = columns;
    columns->setColumnStretch(0, 1);
    columns->setRowStretch(2, 1);
    ArrangeGroups(false);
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
    // The longest serial number and SIM ID a unit tells, whole, in the font of the moment.
    const QFontMetrics metrics = SIMEdit->fontMetrics();
    const int frame = 2 * SIMEdit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 8;
    SIMEdit->setMinimumWidth(metrics.horizontalAdvance(QString(kLongestSimId, QLatin1Char('8'))) +
                             frame);
    SerialNumEdit->setMinimumWidth(
        metrics.horizontalAdvance(QString(kLongestSerial, QLatin1Char('8'))) + frame);
    m_fields->Relabel(unauthorizedSmsDisable);
    FitSettingsArea(); // the groups are as wide as their texts in this language
    FollowWidth();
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
    FollowWidth();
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

void TSetupPage::MarkChanged(Setting setting, bool changed) {
    m_fields->MarkChanged(setting, changed);
}

void TSetupPage::SetUnitAwaited(bool awaited) {
    ReadFirstFiveBtn->setEnabled(!awaited);
}
