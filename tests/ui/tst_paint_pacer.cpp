// The window's repaints while an operation runs: held, then painted right after a request
// went out once the interval is up, and all at once when the operation ends.

#include "ui/PaintPacer.h"

#include <QTest>
#include <QWidget>

namespace {

class CountingWidget : public QWidget {
public:
    int Paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++Paints; }
};

} // namespace

class TestPaintPacer : public QObject {
    Q_OBJECT

private slots:
    void heldUntilRequestSentAfterInterval() {
        CountingWidget window;
        window.resize(200, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        TPaintPacer pacer(window);
        pacer.IntervalMs = 60000; // neither the interval nor its fallback comes in this test
        pacer.SetPaced(true);
        QCoreApplication::processEvents();
        const int before = window.Paints;

        window.update();
        QCoreApplication::processEvents();
        pacer.FrameSent(); // too soon after the last paint
        QCoreApplication::processEvents();
        QCOMPARE(window.Paints, before);

        pacer.IntervalMs = 0;
        pacer.FrameSent();
        QCOMPARE(window.Paints, before + 1);
        pacer.FrameSent(); // nothing held: nothing to paint
        QCOMPARE(window.Paints, before + 1);
    }

    void endOfPacingPaintsWhatIsHeld() {
        CountingWidget window;
        window.resize(200, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        TPaintPacer pacer(window);
        pacer.IntervalMs = 60000;
        pacer.SetPaced(true);
        QCoreApplication::processEvents();
        const int before = window.Paints;
        window.update();
        QCoreApplication::processEvents();
        QCOMPARE(window.Paints, before);
        pacer.SetPaced(false);
        QCOMPARE(window.Paints, before + 1);
    }
};

QTEST_MAIN(TestPaintPacer)
#include "tst_paint_pacer.moc"
