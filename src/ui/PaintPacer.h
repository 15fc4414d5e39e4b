#pragma once
// Paces the window's repaints while the link is busy. Every reply changes something on screen
// (a grid row, the progress, a value); painting each change as it comes costs about a
// millisecond per exchange, and a reply that arrives meanwhile waits for it. While paced,
// the window's update requests are held and the accumulated changes are painted together
// at most every IntervalMs; when pacing ends everything is painted at once. The changes are
// painted right after a request went out, when the unit cannot answer before its reply's
// time on the wire, so a paint rarely holds up a reply; the interval's timer (FallbackFactor
// times longer) only paints through a long wait.

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QWidget;

class TPaintPacer : public QObject {
    Q_OBJECT
public:
    static constexpr int DefaultIntervalMs = 100;
    static constexpr int FallbackFactor = 4;

    explicit TPaintPacer(QWidget& window, QObject* parent = nullptr);
    ~TPaintPacer() override;

    void SetPaced(bool paced);
    // A request was written to the link: paints what is held if the interval is up.
    void FrameSent();
    bool Paced() const { return m_paced; }
    int IntervalMs = DefaultIntervalMs;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Release();

    QPointer<QWidget> m_window;
    QTimer m_timer;
    QElapsedTimer m_sincePaint;
    bool m_paced = false;
    bool m_held = false;
    bool m_releasing = false;
};
