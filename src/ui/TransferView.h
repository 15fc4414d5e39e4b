#pragma once
// The traffic view TTransferViewM: shows the newest lines of the traffic log (at most MaxLines;
// the capture file keeps everything), docked at the right of the main window or floating.
//
// Owner contract (the main window, a QMainWindow; the TrafficLog must outlive the view):
//  * create it with the TrafficLog and the main window as parent; the constructor attaches the
//    view to the log, switches capturing off and reads "ZAZiviTransferView.ini" (floating
//    geometry, DockModeCB, StayOnTopCB; 400 x 600 when the file is missing);
//  * add it with addDockWidget(Qt::RightDockWidgetArea, view) and float/dock it with
//    setFloating(); QDockWidget::topLevelChanged(bool floating) tells when the operator dragged
//    it out or docked it (then call ApplyDocked);
//  * set OnDockModeChanged / OnViewHidden; set NotifyOwner = false when closing starts;
//  * delete it explicitly after writing the main window's settings: the destructor writes
//    "ZAZiviTransferView.ini" and detaches from the log.

#include <QDockWidget>
#include <QRect>
#include <QStringList>

#include <functional>

class QAction;
class QCheckBox;
class QMenu;
class QPlainTextEdit;
class QTimer;
class TrafficLog;

class TTransferViewM : public QDockWidget {
    Q_OBJECT
public:
    explicit TTransferViewM(TrafficLog& log, QWidget* owner = nullptr);
    ~TTransferViewM() override;

    // Appends the line as the last line, shown or hidden; beyond MaxLines the oldest line goes,
    // a line with a time stamp shows the time of day only (its date is in the line's hint),
    // and a line longer than MaxLineLength is shown cut, with its full length noted. Lines are
    // queued and shown in batches on the next event-loop turns so that a flood of lines keeps the
    // window responsive.
    void AppendLine(const QString& line);
    // Shows every queued line now.
    void FlushPending();
    // Lines shown plus lines queued.
    int LineCount() const;
    // The cap on the lines the view holds (at least 1). Past the cap the oldest fiftieth of it is
    // dropped in one go; lowering the cap drops the oldest at once.
    int MaxLines() const { return m_maxLines; }
    void SetMaxLines(int lines);
    static constexpr int DefaultMaxLines = 100000;
    static constexpr int MaxLineLength = 4096;

    // The caption: the open port's name, empty while no port is open.
    void SetPortName(const QString& portName);
    QString PortName() const;

    // Captions from the string table in the current language (700, 701, 800, 801).
    void Relabel();

    // Owner's view of a dock change: docked -> StayOnTopCB unchecked and disabled, DockModeCB
    // checked; floating -> StayOnTopCB enabled, DockModeCB unchecked. DockModeCB is changed with
    // NotifyOwner false, so nothing is sent back.
    void ApplyDocked(bool docked);
    // Sets DockModeCB without notifying the owner.
    void SetDockModeQuietly(bool checked);

    // Whether the view may be docked by dragging (DockModeCB, "drag kind dock").
    bool DockKindDock() const { return m_dockKind; }
    void SetDockKindDock(bool dock);
    // Whether the floating view stays above other windows (StayOnTopCB, "form style on top").
    bool StayOnTop() const { return m_stayOnTop; }
    // Sets StayOnTopCB and the window state together: they never disagree.
    void SetStayOnTop(bool on);

    // Geometry the view has (or will have) while floating; persisted as Left/Top/Width/Height.
    // An invalid position (x or y = INT_MIN) means "placed by the system".
    QRect FloatingGeometry() const;
    void SetFloatingGeometry(const QRect& rect);
    bool HasFloatingPosition() const { return m_hasFloatPos; }

    // Width of the docked area, the dock separator included: wide enough for a handshake frame
    // with its prefix and time stamp; the width the operator gave it is taken when the docked
    // view is hidden, floated or the window closes, and stored.
    int DockedWidth() const { return m_dockedWidth; }
    void SetDockedWidth(int width); // kept within MinDockedWidth .. MaxDockedWidth
    static constexpr int DefaultDockedWidth = 560;
    // Where a line's message starts: after the prefix and the time of day (a tab stop).
    int MessageColumn() const;
    // The narrowest the text view gets, docked or floating: the time column and MessageChars
    // characters of the message.
    int MinimumTextWidth() const;
    static constexpr int MessageChars = 24;
    // The date of the line shown at a point of the text's viewport, as "dd.MM.yyyy"; empty for
    // a line without a time stamp.
    QString DateAt(const QPoint& viewportPoint) const;
    static constexpr int MinDockedWidth = 120;
    static constexpr int MaxDockedWidth = 4000;

    // Fields for the owner.
    bool NotifyOwner = true;
    std::function<void(bool docked)> OnDockModeChanged;
    std::function<void()> OnViewHidden;

    // Controls (objectName = member name).
    QPlainTextEdit* TransferView = nullptr;
    QWidget* Panel1 = nullptr;
    QCheckBox* StayOnTopCB = nullptr;
    QCheckBox* DockModeCB = nullptr;
    QMenu* CT_PM = nullptr;
    QAction* CaptureToFileMI = nullptr;
    QAction* ClearMI = nullptr;

    // Handlers.
    void StayOnTopCBClick();
    void DockModeCBClick();
    void ClearMIClick();
    void CaptureToFileMIClick();

    // Longest batch shown per event-loop turn.
    int MaxLinesPerFlush = 2000;
    // Lines arriving within this time are shown together (one edit, one relayout): at a pace
    // the eye follows a scrolling log. While an operation streams exchanges the batches are
    // larger still: each relayout of the view delays the reply that arrives meanwhile.
    static constexpr int FlushIntervalMs = 50;
    static constexpr int BusyFlushIntervalMs = 250;
    void SetOperationRunning(bool running) { m_operationRunning = running; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildControls();
    void FlushSome(int maxLines);
    void TrimToCap();
    void FormHideNotify();
    void OnTopLevelChanged(bool floating);
    void ApplyWindowFlags();
    bool HandleKey(QKeyEvent* key);

    TrafficLog& m_log;
    QTimer* m_flushTimer = nullptr;
    QStringList m_pending;
    int m_shownLines = 0;
    bool m_operationRunning = false;
    bool m_dockKind = true;
    bool m_stayOnTop = false;
    bool m_hasFloatPos = false;
    QRect m_floatGeometry{0, 0, 400, 600};
    QString m_portName;
    int m_maxLines = DefaultMaxLines;
    int m_dockedWidth = DefaultDockedWidth;
};
