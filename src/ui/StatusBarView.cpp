#include "ui/StatusBarView.h"

#include "resources/StringTable.h"
#include "ui/WidgetNaming.h"

#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>

namespace {
constexpr quint16 kRunning = 1469;
constexpr quint16 kDone = 1467;
constexpr quint16 kFailed = 1468;
} // namespace

TStatusBarView::TStatusBarView(QStatusBar& bar, std::function<QString()> linkText)
    : m_linkText(std::move(linkText)) {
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

QString TStatusBarView::LinkText() const {
    return m_linkLbl->text();
}

QString TStatusBarView::OutcomeText() const {
    return m_outcomeLbl->text();
}

void TStatusBarView::ShowLink() {
    m_linkLbl->setText(m_linkText ? m_linkText() : QString());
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
