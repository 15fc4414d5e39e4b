// The Device Setup and In/Out pages against the simulated device on a pseudo-terminal: values
// read show in the controls, edits go to the device, the grid, the status and the outputs,
// in both languages, and a window closed while an operation waits.

#include "common/ScriptedDialogs.h"
#include "common/WindowBench.h"
#include "common/WindowControls.h"
#include "config/SettingsValues.h"
#include "korvel-sim/DeviceSimulator.h"
#include "korvel-sim/PtyPort.h"
#include "protocol/Exchange.h"
#include "resources/SettingsLocation.h"
#include "resources/StringTable.h"
#include "session/DeviceSession.h"
#include "transport/ConnectionManager.h"
#include "ui/MainWindow.h"
#include "ui/NumbersMT.h"
#include "ui/StatusBarView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

using Bench = WindowBench;

void SelectItem(QComboBox* box, int code) {
    const int index = box->findData(code);
    box->setCurrentIndex(index);
    emit box->activated(index); // as the operator's choice
}

} // namespace

class TestWindowConfig : public QObject {
    Q_OBJECT
private slots:
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        SetSettingsBaseFolderOverride(m_dir->path());
    }
    void cleanup() {
        SetSettingsBaseFolderOverride(QString());
        SetUiLanguage(LangEnglish);
        m_dir.reset();
    }

    // A failed operation says where and why on the status line; the next good one clears it.
    void failureNamesItsStep() {
        Bench b;
        QVERIFY(b.Open());
        // The In 1 filter request goes unanswered.
        b.sim.SetHandler(232, [](DeviceSimulator&, const DeviceSimulator::Request&) {});
        b.Click("ReadInBtn");
        QVERIFY(b.Infos().isEmpty());
        // On the status bar and in a box naming the operation.
        const QString said = b.w->LastOutcomeText();
        QVERIFY2(b.w->StatusView().OutcomeText().contains(said), qPrintable(said));
        QVERIFY(!b.dialogs.Boxes.isEmpty());
        QCOMPARE(b.dialogs.Boxes.last().kind, QStringLiteral("error"));
        QVERIFY2(b.dialogs.Boxes.last().text.contains(said), qPrintable(said));
        QVERIFY2(said.startsWith(LoadText(1130) + QStringLiteral(": ")), qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("232")), qPrintable(said));
        b.sim.SetHandler(232, nullptr);
        b.Click("ReadInBtn");
        QCOMPARE(b.Infos().size(), 1);
        QVERIFY(b.w->statusBar()->currentMessage().isEmpty());
    }

    // Read shows the device's values; edits in the controls are what gets uploaded.
    void deviceSetupBothWays() {
        Bench b;
        DeviceState& dev = b.sim.State();
        dev.Settings[100] = {QStringLiteral("Barn")};
        dev.Settings[379] = {QStringLiteral("90")};
        dev.Settings[270] = {QStringLiteral("30")};
        dev.Settings[267] = {QStringLiteral("1")};
        dev.Row(500)->Number = QStringLiteral("+44700");
        dev.Row(2)->Number = QStringLiteral("0888");
        dev.Row(2)->SmsOut1 = 1;
        QVERIFY(b.Open());
        QProgressBar* bar = b.C<QProgressBar>("PrgImg");
        int progressSeen = 0;
        QObject::connect(bar, &QProgressBar::valueChanged,
                         [&](int v) { progressSeen = qMax(progressSeen, v); });
        b.Click("ReadSetupBtn");
        QCOMPARE(b.Infos(), QStringList{QStringLiteral("Read 'Device Setup' successfully.")});
        QCOMPARE(b.received.size(), 511);
        QCOMPARE(progressSeen, 511);
        QCOMPARE(b.C<QLineEdit>("DeviceNameEdit")->text(), QStringLiteral("Barn"));
        QCOMPARE(b.C<QSpinBox>("DurationOfConversationSE")->value(), 90);
        QCOMPARE(b.C<QSpinBox>("PowerSupplyFilterSE")->value(), 30);
        QCOMPARE(b.C<QComboBox>("DialingModeCBox")->currentData().toInt(), 1);
        QTableView* grid = b.C<QTableView>("NumbersGrid");
        QAbstractItemModel* m = grid->model();
        QCOMPARE(m->rowCount(), 500);
        QCOMPARE(m->index(499, NumbersMT::ColNumber).data().toString(), QStringLiteral("+44700"));
        QCOMPARE(m->index(1, NumbersMT::ColSmsOut1).data(Qt::CheckStateRole).toInt(),
                 int(Qt::Checked));
        QVERIFY(grid->isColumnHidden(NumbersMT::ColID) &&
                grid->isColumnHidden(NumbersMT::ColIdInCmd));
        QCOMPARE(m->index(0, NumbersMT::ColName).data(Qt::BackgroundRole).value<QBrush>().color(),
                 QColor(192, 220, 192));
        QCOMPARE(
            m->index(6, NumbersMT::ColActionIn1).data(Qt::BackgroundRole).value<QBrush>().color(),
            QColor(192, 192, 192));
        QVERIFY(!(m->flags(m->index(6, NumbersMT::ColSmsOut1)) & Qt::ItemIsUserCheckable));

        // Edits: typed name, spin, grid cells; then the whole tab goes up.
        QLineEdit* name = b.C<QLineEdit>("DeviceNameEdit");
        name->clear();
        QTest::keyClicks(name, QStringLiteral("Pump 2"));
        b.C<QSpinBox>("AttemptsForCallSE")->setValue(5);
        QVERIFY(m->setData(m->index(2, NumbersMT::ColNumber), QStringLiteral("+359")));
        QVERIFY(m->setData(m->index(2, NumbersMT::ColActionIn2), 3));
        b.received.clear();
        b.Click("UploadSetupBtn");
        QCOMPARE(b.Infos().last(), QStringLiteral("Upload 'Device Setup' successfully."));
        QCOMPARE(dev.Settings.value(100), QStringList{QStringLiteral("Pump 2")});
        QCOMPARE(dev.Settings.value(373), QStringList{QStringLiteral("5")});
        QCOMPARE(dev.Settings.value(379), QStringList{QStringLiteral("90")});
        QCOMPARE(dev.Row(3)->Number, QStringLiteral("+359"));
        QCOMPARE(dev.Row(3)->ActionIn2, 3);

        // Power supply 3: refused before anything goes out, the spin gets the focus.
        b.w->show();
        b.C<QSpinBox>("PowerSupplyFilterSE")->setValue(3);
        b.received.clear();
        b.Click("UploadSetupBtn");
        QVERIFY(b.received.isEmpty());
        QCOMPARE(b.dialogs.Boxes.last().text,
                 QStringLiteral("'Power supply notification' can't be less than 5 sec."));
        QTRY_VERIFY(b.C<QSpinBox>("PowerSupplyFilterSE")->hasFocus());
    }

    void inOutsBothWays() {
        Bench b;
        DeviceState& dev = b.sim.State();
        dev.Settings[231] = {QStringLiteral("100")}; // beyond the spin's 1..60
        dev.Settings[237] = {QStringLiteral("2"), QStringLiteral("9")};
        dev.Settings[240] = {QStringLiteral("1"), QStringLiteral("0")};
        dev.Inputs = 1;
        dev.Outputs = 2;
        QVERIFY(b.Open());
        b.Click("ReadInBtn");
        QCOMPARE(b.Infos(), QStringList{QStringLiteral("Read 'In/Outs' settings successfully.")});
        QCOMPARE(b.C<QSpinBox>("In1FilterSE")->value(), 100); // shown as the device has it
        QCOMPARE(b.C<QSpinBox>("Out1TimeSE")->value(), 9);
        QVERIFY(b.C<QSpinBox>("Out1TimeSE")->isEnabled());
        QCOMPARE(b.C<QSpinBox>("Out2TimeSE")->value(), 0);
        QVERIFY(!b.C<QSpinBox>("Out2TimeSE")->isEnabled());
        QCOMPARE(b.C<QPushButton>("SetActionOut1Btn")->text(), QStringLiteral("RESTORE"));
        QCOMPARE(b.C<QPushButton>("SetActionOut2Btn")->text(), QStringLiteral("SET"));
        QCOMPARE(b.C<QFrame>("StatusIn1P")->toolTip(), QStringLiteral("Deactivated"));
        QCOMPARE(b.C<QFrame>("StatusIn2P")->toolTip(), QStringLiteral("Activated"));

        // The mode rule, then the upload sends exactly what is shown.
        QComboBox* out2 = b.C<QComboBox>("Out2NumModeCBox");
        SelectItem(out2, OutputModePulse);
        QCOMPARE(b.C<QSpinBox>("Out2TimeSE")->value(), 5);
        QVERIFY(b.C<QSpinBox>("Out2TimeSE")->isEnabled());
        SelectItem(out2, OutputModeLed);
        QCOMPARE(b.C<QSpinBox>("Out2TimeSE")->value(), 0);
        QVERIFY(!b.C<QSpinBox>("Out2TimeSE")->isEnabled());
        b.C<QCheckBox>("In2RestoreCB")->click();
        // The received 100 cannot go back: nothing of the upload is sent, the status line
        // says which setting and what it allows.
        b.received.clear();
        b.Click("UploadInBtn");
        QCOMPARE(b.Infos().size(), 1);
        QVERIFY(b.received.isEmpty());
        const QString said = b.w->LastOutcomeText();
        QVERIFY2(said.startsWith(LoadText(1130)) && said.contains(QStringLiteral("1..60")),
                 qPrintable(said));
        b.C<QSpinBox>("In1FilterSE")->setValue(60);
        b.Click("UploadInBtn");
        QCOMPARE(b.Infos().last(), QStringLiteral("Upload 'Device Inputs' settings successfully."));
        QCOMPARE(dev.Settings.value(231), QStringList{QStringLiteral("60")});
        QCOMPARE(dev.Settings.value(240), (QStringList{QStringLiteral("3"), QStringLiteral("0")}));
        QCOMPARE(dev.Settings.value(237), (QStringList{QStringLiteral("2"), QStringLiteral("9")}));
        QCOMPARE(dev.Settings.value(279), QStringList{QStringLiteral("1")});

        // Switching by caption, followed by the next status read.
        b.received.clear();
        b.Click("SetActionOut1Btn");
        b.Click("ReadStatusBtn");
        QCOMPARE(b.C<QPushButton>("SetActionOut1Btn")->text(), QStringLiteral("SET"));
        QCOMPARE(b.received.size(), 2);
        QVERIFY(b.received.first().startsWith(QStringLiteral("$$396,")));

        // Bulgarian: captions and hints follow the panels; row 1's label follows the language.
        b.w->ChooseLanguage(0);
        QCOMPARE(UiLanguage(), quint16(LangBulgarian));
        QVERIFY(LoadText(119) != QStringLiteral("SET"));
        QCOMPARE(b.C<QPushButton>("SetActionOut1Btn")->text(), LoadText(119));
        QCOMPARE(b.C<QFrame>("StatusIn2P")->toolTip(), LoadText(616));
        QCOMPARE(
            b.C<QTableView>("NumbersGrid")->model()->index(0, NumbersMT::ColName).data().toString(),
            QStringLiteral("1 ") + LoadText(20));
    }

    // Row buttons in the grid: Read asks the device for that row; Upload sends it. The lookup
    // editor stores the code and marks the row changed.
    void gridRowButtons() {
        Bench b;
        b.sim.State().Row(7)->Number = QStringLiteral("777");
        QVERIFY(b.Open());
        b.w->show();
        QTableView* grid = b.C<QTableView>("NumbersGrid");
        const QModelIndex cell = grid->model()->index(6, NumbersMT::ColReadButton);
        grid->scrollTo(cell);
        const QRect rect = grid->visualRect(cell);
        QVERIFY(rect.isValid());
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, rect.center());
        QTRY_COMPARE(grid->model()->index(6, NumbersMT::ColNumber).data().toString(),
                     QStringLiteral("777"));
        QVERIFY(b.received.first().startsWith(QStringLiteral("$$154,")));

        const QModelIndex incoming = grid->model()->index(6, NumbersMT::ColIncomingCall);
        grid->setCurrentIndex(incoming);
        grid->edit(incoming);
        auto* box = grid->viewport()->findChild<QComboBox*>();
        QVERIFY(box);
        QCOMPARE(box->count(), 8);
        SelectItem(box, 5);
        QCOMPARE(incoming.data(Qt::EditRole).toInt(), 5);
        QCOMPARE(incoming.data().toString(), QStringLiteral("Voice+Out 2 toggle"));
        QCOMPARE(b.w->Session().Numbers().Row(7)->REC_IS_CHANGED, 1);
        b.received.clear();
        const QModelIndex upload = grid->model()->index(6, NumbersMT::ColUploadButton);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(upload).center());
        QTRY_COMPARE(b.sim.State().Row(7)->IncomingCall, 5);
        QVERIFY(b.received.first().startsWith(QStringLiteral("$$155,")));
        QCOMPARE(b.w->Session().Numbers().Row(7)->REC_IS_CHANGED, 1); // kept for the list upload
    }

    // The window goes while a whole-tab read waits: the read ends, nothing is shown, no crash.
    void windowClosedWhileWaiting() {
        Bench b;
        QVERIFY(b.Open());
        b.sim.SetHandler(383, [](DeviceSimulator&, const DeviceSimulator::Request&) {});
        b.w->show();
        QTimer::singleShot(100, b.w.get(), [&b] { b.w->close(); });
        b.Click("ReadSetupBtn");
        QVERIFY(b.Infos().isEmpty());
        QVERIFY(!b.w->Session().IsConnected());
        b.w.reset();
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

QTEST_MAIN(TestWindowConfig)
#include "tst_window_config.moc"
