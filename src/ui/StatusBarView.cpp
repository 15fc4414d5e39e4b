#include "ui/StatusBarView.h"

#include "resources/StringTable.h"
#include "ui/WidgetNaming.h"

#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>

namespace {
constexpr quint16 kNotConnected = 1460;
constexpr quint16 kSearching = 1461;
constexpr quint16 kConnectedSerial = 1462;
constexpr quint16 kConnected = 1463;
constexpr quint16 kUsbLost = 1464;
constexpr quint16 kRunning = 1469;
constexpr quint16 kDone = 1467;
constexpr quint16 kFailed = 1468;
} // namespace

TStatusBarView::TStatusBarView(QStatusBar& bar) {
    m_linkLbl = MakeNamed<QLabel>("LinkStatusLbl");
    m_operationLbl = MakeNamed<QLabel>("OperationStatusLbl");
    m_progress = MakeNamed<QProgressBar>("OperationStatusPrg");
    m_outcomeLbl = MakeNamed<QLabel>("OutcomeStatusLbl");
    m_progress->setMaximumWidth(140);
    m_progress->setMaximumHeight(14);
    m_progress->hide();
    m_operationLbl->hide();
    // The outcome may be long: it takes the room left and shows the whole text on hover.
    m_outcomeLbl->setMinimumWidth(40);
    m_outcomeLbl->setTextInteractionFlags(Qt::TextSelectableByMouse);
    bar.addWidget(m_linkLbl);
    bar.addWidget(m_operationLbl);
    bar.addWidget(m_progress);
    bar.addWidget(m_outcomeLbl, 1);
    ShowLink();
}

void TStatusBarView::ShowNotConnected() {
    m_link = LinkState::NotConnected;
    m_port.clear();
    m_version.clear();
    m_serial.clear();
    ShowLink();
}

void TStatusBarView::ShowSearching() {
    m_link = LinkState::Searching;
    ShowLink();
}

void TStatusBarView::ShowConnected(const QString& port, const QString& version,
                                   const QString& serial) {
    m_link = LinkState::Connected;
    m_port = port;
    m_version = version;
    m_serial = serial;
    ShowLink();
}

void TStatusBarView::ShowUsbLost() {
    m_link = LinkState::UsbLost;
    ShowLink();
}

QString TStatusBarView::LinkText() const {
    return m_linkLbl->text();
}

QString TStatusBarView::OutcomeText() const {
    return m_outcomeLbl->text();
}

void TStatusBarView::ShowLink() {
    QString text;
    switch (m_link) {
    case LinkState::NotConnected:
        text = LoadText(kNotConnected);
        break;
    case LinkState::Searching:
        text = LoadText(kSearching);
        break;
    case LinkState::Connected:
        text = m_serial.isEmpty() ? LoadText(kConnected).arg(m_port, m_version)
                                  : LoadText(kConnectedSerial).arg(m_port, m_version, m_serial);
        break;
    case LinkState::UsbLost:
        text = LoadText(kUsbLost);
        break;
    }
    m_linkLbl->setText(text);
}

void TStatusBarView::StartOperation(const QString& what) {
    m_operation = what;
    m_operationLbl->setText(LoadText(kRunning).arg(what));
    m_operationLbl->show();
    m_progress->setRange(0, 0);
    m_progress->show();
    // The last outcome stands until the next operation starts.
    m_last = Last::Nothing;
    ShowOutcomeText(QString(), false);
}

void TStatusBarView::ShowProgress(int done, int total) {
    if (m_operation.isEmpty())
        return;
    if (total <= 0) {
        m_progress->setRange(0, 0);
        return;
    }
    if (m_progress->maximum() != total)
        m_progress->setRange(0, total);
    m_progress->setValue(done);
}

void TStatusBarView::EndOperation(const Outcome& outcome) {
    // A note made while the operation ran (where its backup went) stays beside its outcome.
    m_noteOfOperation = m_last == Last::Note && !m_operation.isEmpty() ? m_eventText : QString();
    m_lastOperation = m_operation;
    m_operation.clear();
    m_operationLbl->hide();
    m_progress->hide();
    m_last = Last::Outcome;
    m_outcome = outcome;
    Relabel();
}

void TStatusBarView::ShowEvent(const QString& text, bool failure) {
    m_last = Last::Event;
    m_eventText = text;
    m_eventFailure = failure;
    ShowOutcomeText(text, failure);
}

void TStatusBarView::ShowNote(const QString& text) {
    ShowEvent(text, false);
    m_last = Last::Note;
}

void TStatusBarView::ShowOutcomeText(const QString& text, bool failure) {
    m_outcomeLbl->setText(text);
    m_outcomeLbl->setToolTip(text);
    m_outcomeLbl->setStyleSheet(failure ? QStringLiteral("color: #b00000; font-weight: bold;")
                                        : QString());
}

void TStatusBarView::Relabel() {
    ShowLink();
    if (!m_operation.isEmpty())
        m_operationLbl->setText(LoadText(kRunning).arg(m_operation));
    switch (m_last) {
    case Last::Nothing:
        break;
    case Last::Outcome:
        if (m_outcome.Ok())
            ShowOutcomeText(LoadText(kDone).arg(m_lastOperation) +
                                (m_noteOfOperation.isEmpty()
                                     ? QString()
                                     : QStringLiteral("; ") + m_noteOfOperation),
                            false);
        else if (m_outcome.Why == Outcome::Cause::Declined ||
                 m_outcome.Why == Outcome::Cause::Stopped)
            ShowOutcomeText(QString(), false);
        else
            ShowOutcomeText(LoadText(kFailed).arg(m_outcome.Text()), true);
        break;
    case Last::Event:
    case Last::Note:
        // Events are told in the language of their moment; their texts are not kept by id.
        break;
    }
}
