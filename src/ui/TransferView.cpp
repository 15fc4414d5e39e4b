#include "ui/TransferView.h"

#include "protocol/TrafficLog.h"
#include "resources/StringTable.h"
#include "ui/WindowPersistence.h"

#include <QAction>
#include <QCheckBox>
#include <QDate>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <vector>

namespace {

// A line with a time stamp: prefix, blank, "dd.MM.yyyy", blank and "HH:mm:ss" unless it is
// midnight, tab, text.
const QRegularExpression& StampedLine() {
    static const QRegularExpression stamped(
        QStringLiteral("^(%1|%2|%3|) (\\d\\d\\.\\d\\d\\.\\d{4})(?: (\\d\\d:\\d\\d:\\d\\d))?\t")
            .arg(QRegularExpression::escape(TrafficPrefix::Sent()),
                 QRegularExpression::escape(TrafficPrefix::Received()),
                 QRegularExpression::escape(TrafficPrefix::Note())));
    return stamped;
}

// The line as the view shows it: the date taken out of the time column (kept as the block's
// Julian day, for the hint), the time of day left. Other lines as they are, with no day.
QString CompactLine(const QString& line, int* day) {
    *day = -1;
    if (line.indexOf(QLatin1Char('\t')) < 0)
        return line;
    const QRegularExpressionMatch m = StampedLine().match(line);
    if (!m.hasMatch())
        return line;
    const QDate date = QDate::fromString(m.captured(2), QStringLiteral("dd.MM.yyyy"));
    if (!date.isValid())
        return line;
    *day = int(date.toJulianDay());
    const QString time = m.hasCaptured(3) ? m.captured(3) : QStringLiteral("00:00:00");
    return m.captured(1) + QLatin1Char(' ') + time + QLatin1Char('\t') + line.mid(m.capturedEnd(0));
}

bool IsCtrlD(const QKeyEvent* key) {
    // Character code 4: Ctrl+D, with or without Shift.
    const auto mods = key->modifiers() & ~Qt::ShiftModifier & ~Qt::KeypadModifier;
    return key->key() == Qt::Key_D && mods == Qt::ControlModifier;
}
} // namespace

TTransferViewM::TTransferViewM(TrafficLog& log, QWidget* owner) : QDockWidget(owner), m_log(log) {
    setObjectName(QStringLiteral("TransferViewM"));
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                QDockWidget::DockWidgetFloatable);
    BuildControls();
    Relabel();

    m_flushTimer = new QTimer(this);
    m_flushTimer->setSingleShot(true);
    connect(m_flushTimer, &QTimer::timeout, this, [this] {
        FlushSome(MaxLinesPerFlush);
        // A backlog drains on the next turns, after the events that waited for this one.
        if (!m_pending.isEmpty())
            m_flushTimer->start(0);
    });
    connect(this, &QDockWidget::topLevelChanged, this, &TTransferViewM::OnTopLevelChanged);
    // Keyboard preview: the view sees Esc and Ctrl+D before its controls do.
    installEventFilter(this);

    // Capturing is never carried over from an earlier run or instance.
    m_log.SetCaptureOn(false);
    m_log.AttachView([this](const QString& line) { AppendLine(line); });

    SetDockKindDock(DockModeCB->isChecked());
    if (!ReadTrafficViewSettings(this))
        SetFloatingGeometry(QRect(QPoint(INT_MIN, INT_MIN), QSize(400, 600)));
}

TTransferViewM::~TTransferViewM() {
    WriteTrafficViewSettings(this);
    m_log.DetachView();
}

void TTransferViewM::BuildControls() {
    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    TransferView = new QPlainTextEdit(body);
    TransferView->setObjectName(QStringLiteral("TransferView"));
    TransferView->setReadOnly(true);
    TransferView->setUndoRedoEnabled(false);
    // Every line is kept until TrimToCap drops the oldest.
    TransferView->setMaximumBlockCount(0);
    TransferView->setLineWrapMode(QPlainTextEdit::NoWrap);
    TransferView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    TransferView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    TransferView->setWordWrapMode(QTextOption::NoWrap);
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setPixelSize(15);
    TransferView->setFont(font);
    // The message of every stamped line starts at the same place, right after the time.
    TransferView->setTabStopDistance(MessageColumn());
    // Docked or floating, the view keeps the width at which its messages can be read.
    TransferView->setMinimumWidth(MinimumTextWidth());
    // Window-text colour on window colour: an edit's own text and base colours.
    TransferView->setContextMenuPolicy(Qt::CustomContextMenu);
    column->addWidget(TransferView, 1);

    Panel1 = new QWidget(body);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(23);
    auto* bar = new QHBoxLayout(Panel1);
    bar->setContentsMargins(4, 0, 4, 0);
    StayOnTopCB = new QCheckBox(Panel1);
    StayOnTopCB->setObjectName(QStringLiteral("StayOnTopCB"));
    DockModeCB = new QCheckBox(Panel1);
    DockModeCB->setObjectName(QStringLiteral("DockModeCB"));
    DockModeCB->setChecked(true);
    bar->addWidget(StayOnTopCB);
    bar->addWidget(DockModeCB);
    bar->addStretch(1);
    column->addWidget(Panel1);
    setWidget(body);

    CT_PM = new QMenu(this);
    CT_PM->setObjectName(QStringLiteral("CT_PM"));
    CaptureToFileMI = CT_PM->addAction(QString());
    CaptureToFileMI->setObjectName(QStringLiteral("CaptureToFileMI"));
    CaptureToFileMI->setCheckable(true);
    CaptureToFileMI->setChecked(false);
    ClearMI = CT_PM->addAction(QString());
    ClearMI->setObjectName(QStringLiteral("ClearMI"));

    connect(TransferView, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { CT_PM->popup(TransferView->mapToGlobal(at)); });
    // toggled, not clicked: a change made by the owner applies the same way.
    connect(StayOnTopCB, &QCheckBox::toggled, this, [this] { StayOnTopCBClick(); });
    connect(DockModeCB, &QCheckBox::toggled, this, [this] { DockModeCBClick(); });
    connect(CaptureToFileMI, &QAction::toggled, this, [this] { CaptureToFileMIClick(); });
    connect(ClearMI, &QAction::triggered, this, [this] { ClearMIClick(); });

    // Not the pop-up menu: Esc there closes the menu, not the view.
    body->installEventFilter(this);
    for (QWidget* child : body->findChildren<QWidget*>())
        child->installEventFilter(this);
}

void TTransferViewM::Relabel() {
    DockModeCB->setText(LoadText(700));
    StayOnTopCB->setText(LoadText(701));
    // The caption keeps its long-standing words; the hint says in plain ones what it does.
    StayOnTopCB->setToolTip(LoadText(2052));
    CaptureToFileMI->setText(LoadText(800));
    ClearMI->setText(LoadText(801));
}

void TTransferViewM::AppendLine(const QString& line) {
    if (line.size() > MaxLineLength)
        m_pending.append(line.left(MaxLineLength) + LoadText(703).arg(line.size()));
    else
        m_pending.append(line);
    // Queued lines beyond the cap would be dropped once shown: drop them now.
    if (m_pending.size() > m_maxLines)
        m_pending.erase(m_pending.begin(), m_pending.begin() + (m_pending.size() - m_maxLines));
    if (!m_flushTimer->isActive())
        m_flushTimer->start(m_operationRunning ? BusyFlushIntervalMs : FlushIntervalMs);
}

void TTransferViewM::FlushPending() {
    FlushSome(int(m_pending.size()));
    m_flushTimer->stop();
}

int TTransferViewM::LineCount() const {
    return m_shownLines + int(m_pending.size());
}

void TTransferViewM::SetMaxLines(int lines) {
    m_maxLines = std::max(lines, 1);
    if (m_pending.size() > m_maxLines)
        m_pending.erase(m_pending.begin(), m_pending.begin() + (m_pending.size() - m_maxLines));
    TrimToCap();
}

void TTransferViewM::TrimToCap() {
    // The newest lines only: a flood must not take the memory and make every relayout slow.
    // A fiftieth of the cap goes at once: the removal at the top costs about the same for one
    // line as for many, and a small share keeps each removal short.
    QTextDocument* doc = TransferView->document();
    if (m_shownLines <= m_maxLines)
        return;
    const int keep = m_maxLines - m_maxLines / 50;
    QTextCursor trim(doc);
    trim.movePosition(QTextCursor::Start);
    trim.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, doc->blockCount() - keep);
    trim.removeSelectedText();
    m_shownLines = doc->blockCount();
}

void TTransferViewM::SetDockedWidth(int width) {
    m_dockedWidth = std::clamp(width, int(MinDockedWidth), int(MaxDockedWidth));
}

void TTransferViewM::FlushSome(int maxLines) {
    const int count = std::min(maxLines, int(m_pending.size()));
    if (count <= 0)
        return;
    QScrollBar* bar = TransferView->verticalScrollBar();
    const bool atEnd = bar->value() >= bar->maximum();
    const int keptValue = bar->value();

    QString batch;
    qsizetype size = 0;
    for (int i = 0; i < count; ++i)
        size += m_pending.at(i).size() + 1;
    batch.reserve(size);
    std::vector<int> days(size_t(count), -1);
    for (int i = 0; i < count; ++i) {
        if (m_shownLines + i > 0)
            batch += QChar::ParagraphSeparator;
        batch += CompactLine(m_pending.at(i), &days[size_t(i)]);
    }
    m_pending.erase(m_pending.begin(), m_pending.begin() + count);

    // One edit per batch: inserting at the end through a cursor of our own leaves the
    // operator's selection and scroll position alone.
    QTextDocument* doc = TransferView->document();
    QTextCursor cursor(doc);
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(batch);
    // Each new line keeps its date for the hint.
    QTextBlock block = doc->lastBlock();
    for (int i = count - 1; i >= 0 && block.isValid(); --i, block = block.previous())
        block.setUserState(days[size_t(i)]);
    m_shownLines += count;
    TrimToCap();

    if (atEnd)
        bar->setValue(bar->maximum());
    else
        bar->setValue(keptValue);
}

int TTransferViewM::MessageColumn() const {
    // The longest prefix, a blank, the time of day and a blank's room before the message.
    const QFontMetrics metrics(TransferView->font());
    return metrics.horizontalAdvance(TrafficPrefix::Sent() + QStringLiteral(" 00:00:00 "));
}

int TTransferViewM::MinimumTextWidth() const {
    const QFontMetrics metrics(TransferView->font());
    const int margins =
        2 * (TransferView->frameWidth() + int(TransferView->document()->documentMargin()) + 1);
    return margins + MessageColumn() + MessageChars * metrics.horizontalAdvance(QLatin1Char('0')) +
           TransferView->verticalScrollBar()->sizeHint().width();
}

QString TTransferViewM::DateAt(const QPoint& viewportPoint) const {
    const int day = TransferView->cursorForPosition(viewportPoint).block().userState();
    if (day < 0)
        return {};
    return QDate::fromJulianDay(day).toString(QStringLiteral("dd.MM.yyyy"));
}

void TTransferViewM::ClearMIClick() {
    m_pending.clear();
    m_flushTimer->stop();
    TransferView->clear();
    m_shownLines = 0;
}

void TTransferViewM::CaptureToFileMIClick() {
    m_log.SetCaptureOn(CaptureToFileMI->isChecked());
}

void TTransferViewM::SetPortName(const QString& portName) {
    m_portName = portName;
    setWindowTitle(portName);
}

QString TTransferViewM::PortName() const {
    return m_portName;
}

void TTransferViewM::StayOnTopCBClick() {
    if (StayOnTopCB->isChecked() != m_stayOnTop)
        SetStayOnTop(StayOnTopCB->isChecked());
}

void TTransferViewM::DockModeCBClick() {
    const bool checked = DockModeCB->isChecked();
    SetDockKindDock(checked);
    if (NotifyOwner && OnDockModeChanged)
        OnDockModeChanged(checked);
}

void TTransferViewM::SetDockModeQuietly(bool checked) {
    const bool notify = NotifyOwner;
    NotifyOwner = false;
    DockModeCB->setChecked(checked);
    SetDockKindDock(checked);
    NotifyOwner = notify;
}

void TTransferViewM::ApplyDocked(bool docked) {
    if (docked)
        SetStayOnTop(false);
    StayOnTopCB->setEnabled(!docked);
    SetDockModeQuietly(docked);
}

void TTransferViewM::SetDockKindDock(bool dock) {
    m_dockKind = dock;
    setAllowedAreas(dock ? Qt::RightDockWidgetArea : Qt::NoDockWidgetArea);
}

void TTransferViewM::SetStayOnTop(bool on) {
    m_stayOnTop = on;
    if (StayOnTopCB->isChecked() != on)
        StayOnTopCB->setChecked(on);
    ApplyWindowFlags();
}

void TTransferViewM::ApplyWindowFlags() {
    if (!isFloating())
        return;
    const bool has = windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    if (has == m_stayOnTop)
        return;
    const bool wasShown = !isHidden();
    setWindowFlag(Qt::WindowStaysOnTopHint, m_stayOnTop);
    if (wasShown)
        show();
}

QRect TTransferViewM::FloatingGeometry() const {
    if (isFloating()) {
        const QRect now = geometry();
        return m_hasFloatPos ? now : QRect(QPoint(INT_MIN, INT_MIN), now.size());
    }
    return m_hasFloatPos ? m_floatGeometry
                         : QRect(QPoint(INT_MIN, INT_MIN), m_floatGeometry.size());
}

void TTransferViewM::SetFloatingGeometry(const QRect& rect) {
    m_hasFloatPos = rect.x() != INT_MIN && rect.y() != INT_MIN;
    m_floatGeometry = m_hasFloatPos ? rect : QRect(QPoint(0, 0), rect.size());
    if (isFloating()) {
        if (m_hasFloatPos)
            setGeometry(m_floatGeometry);
        else
            resize(m_floatGeometry.size());
    } else if (!parentWidget()) {
        resize(m_floatGeometry.size());
    }
}

void TTransferViewM::OnTopLevelChanged(bool floating) {
    if (!floating)
        return;
    // Floats at its remembered left, top, width and height.
    const QRect wanted = m_floatGeometry;
    const bool hasPos = m_hasFloatPos;
    if (hasPos)
        setGeometry(wanted);
    else
        resize(wanted.size());
    ApplyWindowFlags();
}

void TTransferViewM::moveEvent(QMoveEvent* event) {
    QDockWidget::moveEvent(event);
    if (isFloating() && isVisible()) {
        m_floatGeometry = geometry();
        m_hasFloatPos = true;
    }
}

void TTransferViewM::resizeEvent(QResizeEvent* event) {
    QDockWidget::resizeEvent(event);
    if (isFloating() && isVisible())
        m_floatGeometry.setSize(size());
}

void TTransferViewM::hideEvent(QHideEvent* event) {
    QDockWidget::hideEvent(event);
    if (event->spontaneous())
        return;
    // Re-parenting while docking or floating hides and shows the widget at once; only a hide
    // that still holds on the next turn is the operator's (or owner's) hide.
    QTimer::singleShot(0, this, [this] {
        if (isHidden())
            FormHideNotify();
    });
}

void TTransferViewM::FormHideNotify() {
    if (!NotifyOwner)
        return;
    if (OnViewHidden)
        OnViewHidden();
    if (OnDockModeChanged)
        OnDockModeChanged(DockModeCB->isChecked());
}

bool TTransferViewM::HandleKey(QKeyEvent* key) {
    if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
        close(); // closing hides; the view is never destroyed by closing
        return true;
    }
    if (IsCtrlD(key)) {
        setVisible(isHidden());
        return true;
    }
    return false;
}

bool TTransferViewM::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::ShortcutOverride: {
        // Claim the keys so a window-wide shortcut of the owner does not take them.
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) || IsCtrlD(key)) {
            event->accept();
            return true;
        }
        break;
    }
    case QEvent::KeyPress:
        if (HandleKey(static_cast<QKeyEvent*>(event)))
            return true;
        break;
    case QEvent::ToolTip:
        // The hint over a line tells its date; the time column shows only the time of day.
        if (watched == TransferView->viewport()) {
            auto* help = static_cast<QHelpEvent*>(event);
            const QString date = DateAt(help->pos());
            if (date.isEmpty())
                QToolTip::hideText();
            else
                QToolTip::showText(help->globalPos(), date, TransferView->viewport());
            return true;
        }
        break;
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonDblClick:
        // A double-click on the title docks a floating view: not while docking is off.
        if (watched == this && isFloating() && !m_dockKind)
            return true;
        break;
    default:
        break;
    }
    return QDockWidget::eventFilter(watched, event);
}
