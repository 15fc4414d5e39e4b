/*
 * Shows the link, the running operation with its progress, and the last outcome on the status bar.
 * Everything it shows is kept as state, with texts stored as makers and m_last naming which kind
 * of outcome stands, so Relabel can rebuild every label in the current language. An operation runs
 * from StartOperation to EndOperation; progress and detail calls act only between them, and a note
 * shown meanwhile stays beside the outcome.
 */
#include "ui/StatusBarView.h"

#include "resources/StringTable.h"
#include "ui/WidgetNaming.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QResizeEvent>
#include <QStatusBar>
#include <QToolButton>

namespace {
constexpr quint16 kRunning = 1469;
constexpr quint16 kDone = 1467;
constexpr quint16 kFailed = 1468;
constexpr quint16 kOpenFolder = 1531;

// A label that cuts its text in the middle to the width it gets (a path keeps its file name),
// the whole text on hover.
class TElidedLabel : public QLabel {
public:
    void SetFullText(const QString& text) {
        m_full = text;
        setToolTip(text);
        Elide();
    }
    QString FullText() const { return m_full; }
    // Takes what the bar can spare, not the width of the whole text.
    QSize minimumSizeHint() const override { return QSize(40, QLabel::minimumSizeHint().height()); }
    // Asks for the whole text plus 8 pixels, so the bar gives the label full width when it can
    // spare it.
    QSize sizeHint() const override {
        return QSize(fontMetrics().horizontalAdvance(m_full) + 8, QLabel::sizeHint().height());
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        Elide();
    }

private:
    void Elide() {
        // Cuts m_full in its middle to the contents width, clamped at zero; the label's text is
        // set only when the cut result differs from it.
        const QString shown =
            fontMetrics().elidedText(m_full, Qt::ElideMiddle, qMax(0, contentsRect().width()));
        if (shown != text())
            setText(shown);
    }

    QString m_full;
};

// Valid only for m_outcomeLbl, the one label that is created as a TElidedLabel.
TElidedLabel* Elided(QLabel* label) {
    return static_cast<TElidedLabel*>(label);
}

} // namespace

TStatusBarView::TStatusBarView(QStatusBar& bar, Text linkText) : m_linkText(std::move(linkText)) {
    m_linkLbl = MakeNamed<QLabel>("LinkStatusLbl");
    m_operationLbl = MakeNamed<QLabel>("OperationStatusLbl");
    m_progress = MakeNamed<QProgressBar>("OperationStatusPrg");
    m_outcomeLbl = MakeNamed<TElidedLabel>("OutcomeStatusLbl");
    m_openFolderBtn = MakeNamed<QToolButton>("OpenFolderBtn");
    m_progress->setMaximumWidth(140);
    m_progress->setMaximumHeight(14);
    m_progress->hide();
    m_operationLbl->hide();
    m_openFolderBtn->setAutoRaise(true);
    m_openFolderBtn->hide();
    // The button is the connection's context, so the slot goes when the button does; without a
    // noted path or an OpenFolder handler, a click does nothing.
    QObject::connect(m_openFolderBtn, &QToolButton::clicked, m_openFolderBtn, [this] {
        if (!m_notePath.isEmpty() && OpenFolder)
            OpenFolder(QFileInfo(m_notePath).absoluteDir().absolutePath());
    });
    bar.addWidget(m_linkLbl);
    bar.addWidget(m_operationLbl);
    bar.addWidget(m_progress);
    // Stretch 1: the outcome label takes the bar's spare width and is cut to fit it.
    bar.addWidget(m_outcomeLbl, 1);
    bar.addWidget(m_openFolderBtn);
    ShowLink();
    Relabel();
}

QString TStatusBarView::LinkText() const {
    return m_linkLbl->text();
}

QString TStatusBarView::OutcomeText() const {
    return Elided(m_outcomeLbl)->FullText();
}

void TStatusBarView::ShowLink() {
    m_linkLbl->setText(m_linkText ? m_linkText() : QString());
}

void TStatusBarView::StartOperation(Text what) {
    // A missing maker becomes one that returns an empty string, so m_operation is set and counts
    // as a running operation.
    m_operation = what ? std::move(what) : Text([] { return QString(); });
    m_operationLbl->setText(LoadText(kRunning).arg(m_operation()));
    m_operationLbl->show();
    m_progress->setRange(0, 0);
    m_progress->show();
    // The last outcome stands until the next operation starts.
    m_last = Last::Nothing;
    m_notePath.clear();
    // Because m_notePath was just cleared, this also hides the folder button.
    ShowOutcomeText(QString(), false);
}

void TStatusBarView::ShowOperationDetail(const QString& detail) {
    if (!m_operation)
        return;
    // The whole label is rebuilt, so a newer detail replaces the older one, and the next
    // ShowProgress drops it again.
    m_operationLbl->setText(LoadText(kRunning).arg(m_operation()) + QStringLiteral(" (") + detail +
                            QLatin1Char(')'));
}

void TStatusBarView::ShowProgress(int done, int total) {
    if (!m_operation)
        return;
    m_operationLbl->setText(LoadText(kRunning).arg(m_operation()));
    if (total <= 0) {
        m_progress->setRange(0, 0);
        return;
    }
    // The range is reset only when the total changes: done 3 of 10 sets the range 0 to 10 once,
    // and later steps only move the value.
    if (m_progress->maximum() != total)
        m_progress->setRange(0, total);
    m_progress->setValue(done);
}

void TStatusBarView::EndOperation(const Outcome& outcome) {
    // A note made while the operation ran (where its backup went) stays beside its outcome.
    const bool noteOfOperation = m_last == Last::Note && m_operation;
    m_noteOfOperation = noteOfOperation ? m_event : Text();
    if (!noteOfOperation)
        m_notePath.clear();
    m_lastOperation = std::move(m_operation);
    // A moved-from std::function has an unspecified value, so it is cleared explicitly to mark
    // that no operation runs.
    m_operation = nullptr;
    m_operationLbl->hide();
    m_progress->hide();
    m_last = Last::Outcome;
    m_outcome = outcome;
    Relabel();
}

void TStatusBarView::ShowEvent(Text text, bool failure) {
    m_last = Last::Event;
    m_event = std::move(text);
    m_eventFailure = failure;
    m_notePath.clear();
    Relabel();
}

void TStatusBarView::ShowNote(Text text, const QString& path) {
    m_last = Last::Note;
    m_event = std::move(text);
    m_eventFailure = false;
    m_notePath = path;
    Relabel();
}

void TStatusBarView::ClearOutcome() {
    // Ignored while an operation runs, since its end sets the outcome anyway.
    if (m_operation)
        return;
    m_last = Last::Nothing;
    m_notePath.clear();
    Relabel();
}

void TStatusBarView::ShowOutcomeText(const QString& text, bool failure) {
    Elided(m_outcomeLbl)->SetFullText(text);
    m_outcomeLbl->setStyleSheet(failure ? QStringLiteral("color: #b00000; font-weight: bold;")
                                        : QString());
    m_openFolderBtn->setVisible(!m_notePath.isEmpty());
    m_openFolderBtn->setToolTip(m_notePath);
}

void TStatusBarView::Relabel() {
    ShowLink();
    m_openFolderBtn->setText(LoadText(kOpenFolder));
    if (m_operation)
        m_operationLbl->setText(LoadText(kRunning).arg(m_operation()));
    switch (m_last) {
    case Last::Nothing:
        ShowOutcomeText(QString(), false);
        break;
    case Last::Outcome:
        if (m_outcome.Ok()) {
            const QString note = m_noteOfOperation ? m_noteOfOperation() : QString();
            // An act without a name of its own (an export) says nothing more than its note.
            const QString name = m_lastOperation ? m_lastOperation() : QString();
            // Example: with a name, the text is kDone's text with the name filled in, followed by
            // "; " and the note if there is one; with no name, it is only the note.
            QString text = name.isEmpty() ? QString() : LoadText(kDone).arg(name);
            if (!note.isEmpty())
                text += (text.isEmpty() ? QString() : QStringLiteral("; ")) + note;
            ShowOutcomeText(text, false);
        } else if (m_outcome.Why == Outcome::Cause::Declined ||
                   m_outcome.Why == Outcome::Cause::Stopped) {
            ShowOutcomeText(QString(), false);
        } else {
            ShowOutcomeText(LoadText(kFailed).arg(m_outcome.Text()), true);
        }
        break;
    case Last::Event:
    case Last::Note:
        ShowOutcomeText(m_event ? m_event() : QString(), m_eventFailure);
        break;
    }
}
