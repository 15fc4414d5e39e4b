// Decide first, then act: which questions an operation's plan holds for which inputs, and
// that an operation run with a plan that is not approved sends nothing at all.

#include "config/DeviceOperations.h"
#include "config/SettingsCatalogue.h"
#include "config/SettingsValues.h"
#include "config/SimSession.h"
#include "firmware/ScriptDocument.h"
#include "history/ServiceHistory.h"
#include "resources/StringTable.h"
#include "session/OperationTable.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

using Kind = PlanQuestion::Kind;

QStringList Kinds(const OperationPlan& plan) {
    QStringList out;
    for (const PlanQuestion& q : plan.Questions) {
        switch (q.What) {
        case Kind::Confirm:
            out << QStringLiteral("confirm");
            break;
        case Kind::LatinText:
            out << QStringLiteral("latin:") + CaptionOf(Setting(q.Subject)) + QLatin1Char('=') +
                       q.Converted;
            break;
        case Kind::NotFromThisUnit:
            out << QStringLiteral("not from this unit");
            break;
        case Kind::Backup:
            out << QStringLiteral("backup");
            break;
        case Kind::RefusedValues:
            out << QStringLiteral("refused values");
            break;
        }
    }
    return out;
}

} // namespace

class TestPlans : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { SetUiLanguage(LangEnglish); }

    // The questions of a whole-tab upload: values not read from this unit, and each text
    // whose Latin form differs, only for settings the unit's firmware holds.
    void uploadQuestions_data() {
        QTest::addColumn<int>("fw");
        QTest::addColumn<bool>("inOuts"); // else Device Setup
        QTest::addColumn<bool>("readFirst");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("in1Text");
        QTest::addColumn<QStringList>("questions");
        QTest::newRow("read, Latin texts: nothing to ask") << 212 << false << true << "Office"
                                                           << "Door" << QStringList();
        QTest::newRow("start-up values") << 212 << false << false << ""
                                         << "" << QStringList{"not from this unit"};
        QTest::newRow("Cyrillic name") << 212 << false << true << QStringLiteral("Офис") << "Door"
                                       << QStringList{"latin:Device Name=Ofis"};
        QTest::newRow("comma in the name")
            << 212 << false << true << "Office,North"
            << "Door" << QStringList{"latin:Device Name=Office North"};
        QTest::newRow("Cyrillic input text")
            << 212 << true << true << "Office" << QStringLiteral("Врата")
            << QStringList{"latin:In 1 name/SMS text=Vrata"};
        // Input texts need firmware 2.02: an old unit is neither asked about them nor
        // about their values not being its own.
        QTest::newRow("old firmware, Cyrillic input text")
            << 201 << true << true << "Office" << QStringLiteral("Врата") << QStringList();
    }
    void uploadQuestions() {
        QFETCH(int, fw);
        QFETCH(bool, inOuts);
        QFETCH(bool, readFirst);
        QFETCH(QString, name);
        QFETCH(QString, in1Text);
        QFETCH(QStringList, questions);
        SimSession s(fw, 210);
        s.sim.State().Settings[100] = {QStringLiteral("Office")};
        s.sim.State().Settings[261] = {QStringLiteral("Door")};
        QVERIFY(s.Open());
        DeviceSession& d = *s.session;
        const TabOperation read = inOuts ? TabOperation::ReadInOuts : TabOperation::ReadDeviceSetup;
        if (readFirst)
            QVERIFY(d.Operations().RunTab(read).Ok());
        if (!name.isEmpty())
            d.Values().SetText(Setting::DeviceName, name);
        if (!in1Text.isEmpty())
            d.Values().SetText(Setting::In1Text, in1Text);
        s.received.clear();
        s.dialogs.Boxes.clear();
        const OperationPlan plan = d.PlanUpload(
            SettingsOnTab(inOuts ? SettingTab::InOuts : SettingTab::DeviceSetup), "'tab'");
        QStringList got = Kinds(plan);
        // The plan itself asks nothing and sends nothing.
        QVERIFY(s.received.isEmpty());
        QVERIFY(s.dialogs.Boxes.isEmpty());
        QCOMPARE(got, questions);
    }

    // A No to a required question, or a plan never settled, sends nothing; a Yes to the
    // Latin form sends it and the value shows what the unit now holds.
    void latinAnswer_data() {
        QTest::addColumn<bool>("settle");
        QTest::addColumn<bool>("answer");
        QTest::newRow("yes") << true << true;
        QTest::newRow("no") << true << false;
        QTest::newRow("not settled") << false << false;
    }
    void latinAnswer() {
        QFETCH(bool, settle);
        QFETCH(bool, answer);
        SimSession s;
        QVERIFY(s.Open());
        DeviceSession& d = *s.session;
        QVERIFY(d.Operations().RunTab(TabOperation::ReadDeviceSetup).Ok());
        d.Values().SetText(Setting::DeviceName, QStringLiteral("Офис"));
        s.received.clear();
        const quint16 seq = d.Link().NextSeqNo();
        OperationPlan plan = d.PlanUpload(SettingsOnTab(SettingTab::DeviceSetup), "'tab'");
        s.dialogs.Answer = answer;
        if (settle)
            QCOMPARE(s.dialogs.Settle(plan), answer);
        const Outcome o = d.UploadTab(true, plan);
        if (answer) {
            QVERIFY2(o.Ok(), qPrintable(o.Text()));
            QCOMPARE(s.sim.State().Settings.value(100), QStringList{QStringLiteral("Ofis")});
            QCOMPARE(d.Values().Text(Setting::DeviceName), QStringLiteral("Ofis"));
            return;
        }
        QCOMPARE(o.Why, Outcome::Cause::Declined);
        QVERIFY(s.received.isEmpty());
        QCOMPARE(d.Link().NextSeqNo(), seq);
        QCOMPARE(d.Values().Text(Setting::DeviceName), QStringLiteral("Офис"));
    }

    // A text the plan did not ask about (it changed after the plan was made) is refused
    // before the first frame, not half-way through the tab.
    void textChangedAfterThePlan() {
        SimSession s;
        QVERIFY(s.Open());
        DeviceSession& d = *s.session;
        QVERIFY(d.Operations().RunTab(TabOperation::ReadDeviceSetup).Ok());
        OperationPlan plan = d.PlanUpload(SettingsOnTab(SettingTab::DeviceSetup), "'tab'");
        QVERIFY(s.dialogs.Settle(plan));
        d.Values().SetText(Setting::DeviceName, QStringLiteral("Офис"));
        s.received.clear();
        const Outcome o = d.UploadTab(true, plan);
        QCOMPARE(o.Why, Outcome::Cause::Declined);
        QCOMPARE(o.Step, CaptionOf(Setting::DeviceName));
        QVERIFY(s.received.isEmpty());
    }

    // A script whose lines upload values their rows refuse: the plan names them in the
    // upload's words and asks, Enter answering No. Declined, or sent without a plan, nothing
    // goes out and no history row is written; the operator's Yes sends the script as it
    // stands and its row says so. A script the checks pass asks nothing.
    void scriptWithRefusedValues_data() {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("answer"); // -1: sent without a plan
        QTest::addColumn<QStringList>("questions");
        QTest::addColumn<QList<int>>("commands");
        QTest::addColumn<QStringList>("rows");
        const QStringList refused{"$$381,1,25", "$$375,2,9"};
        QTest::newRow("no") << refused << 0 << QStringList{"refused values"} << QList<int>{}
                            << QStringList{};
        QTest::newRow("without a plan")
            << refused << -1 << QStringList{} << QList<int>{} << QStringList{};
        QTest::newRow("yes") << refused << 1 << QStringList{"refused values"}
                             << QList<int>{381, 375} << QStringList{"script-unchecked"};
        QTest::newRow("nothing refused")
            << QStringList{"$$381,1,25", "$$375,2,3"} << 1 << QStringList{} << QList<int>{381, 375}
            << QStringList{"script"};
    }
    void scriptWithRefusedValues() {
        QFETCH(QStringList, lines);
        QFETCH(int, answer);
        QFETCH(QStringList, questions);
        QFETCH(QList<int>, commands);
        QFETCH(QStringList, rows);
        QTemporaryDir dir;
        SimSession s;
        s.session->RecordHistory(dir.filePath(QStringLiteral("history.sqlite")));
        QVERIFY(s.Open());
        DeviceSession& d = *s.session;
        const QStringList before = s.sim.State().Settings.value(373);
        Outcome o;
        if (answer < 0) {
            d.Script().SetLines(lines);
            o = d.SendScript();
            // Refused by the checks: the box names the line with the upload's words.
            QCOMPARE(o.Why, Outcome::Cause::Refused);
            QCOMPARE(o.Step, StepName::ScriptLine(2));
            const QStringList errors = s.BoxTexts(QStringLiteral("error"));
            QCOMPARE(errors.size(), 1);
            QVERIFY2(errors.at(0).contains("Line 2: Call retries: 9 is outside 1..5: $$375,2,9"),
                     qPrintable(errors.at(0)));
        } else {
            OperationPlan plan = d.PlanScript(lines);
            QCOMPARE(Kinds(plan), questions);
            if (!questions.isEmpty()) {
                const PlanQuestion& q = plan.Questions.front();
                QVERIFY(!q.DefaultYes);
                QVERIFY(q.Required);
                QVERIFY2(q.Text.contains("Line 2: Call retries: 9 is outside 1..5: $$375,2,9"),
                         qPrintable(q.Text));
            }
            plan.AnswerAll(answer == 1);
            o = d.SendScript(lines, plan);
            QCOMPARE(o.Ok(), answer == 1);
        }
        QCOMPARE(s.TakeCommands(), commands);
        QCOMPARE(s.sim.State().Settings.value(373),
                 commands.isEmpty() ? before : QStringList{lines.at(1).section(',', 2)});
        s.session->Close();
        QCOMPARE(s.session->FlushHistory(5000), 0);
        // No row, no file: an empty list either way.
        QList<HistoryEntry> written;
        ServiceHistory(dir.filePath(QStringLiteral("history.sqlite"))).List({}, &written);
        QStringList keys;
        for (const HistoryEntry& e : written)
            keys << e.Operation;
        QCOMPARE(keys, rows);
    }

    // Restart and factory settings: their question first; the backup is a choice, not a
    // condition.
    void confirmations() {
        SimSession s;
        QVERIFY(s.Open());
        DeviceSession& d = *s.session;
        QCOMPARE(Kinds(d.PlanRestart()), QStringList{"confirm"});
        QCOMPARE(d.PlanRestart().Questions.front().Text, LoadText(302));
        const OperationPlan factory = d.PlanFactoryReset();
        QCOMPARE(Kinds(factory), (QStringList{"confirm", "backup"}));
        QVERIFY(factory.Questions.front().Required);
        QVERIFY(!factory.Questions.back().Required);

        OperationPlan noBackup = factory;
        noBackup.Answer(Kind::Backup, false);
        noBackup.Answer(Kind::Confirm, true);
        QVERIFY(noBackup.Approved());
        QVERIFY(!noBackup.Wants(Kind::Backup));
        int backups = 0;
        s.received.clear();
        QVERIFY(d.FactoryReset(noBackup, [&backups] {
                     ++backups;
                     return Outcome::Done();
                 }).Ok());
        QCOMPARE(backups, 0);
        QCOMPARE(s.TakeCommands(), QList<int>{62});

        OperationPlan declined = d.PlanRestart();
        declined.AnswerAll(false);
        QCOMPARE(d.Restart(declined).Why, Outcome::Cause::Declined);
        QVERIFY(s.received.isEmpty());
    }

    // A row of the operation table runs from its settled plan: the backup it wants goes
    // through the session's hook before the first frame, and a factory reset counts only once
    // the unit told it reset itself.
    void operationRows_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("backup"); // the answer to the backup question
        QTest::addColumn<bool>("backupFails");
        QTest::addColumn<int>("noticeMs"); // the unit's notice after the reset
        QTest::addColumn<QList<int>>("commands");
        QTest::addColumn<int>("cause");
        using C = Outcome::Cause;
        QTest::newRow("restart") << "restart" << false << false << 20 << QList<int>{52}
                                 << int(C::None);
        QTest::newRow("reset, notice behind the acknowledgement")
            << "factory-reset" << false << false << 20 << QList<int>{62} << int(C::None);
        QTest::newRow("reset, no notice within the wait")
            << "factory-reset" << false << false << 3000 << QList<int>{62} << int(C::NoNotice);
        QTest::newRow("backup first")
            << "factory-reset" << true << false << 20 << QList<int>{62} << int(C::None);
        QTest::newRow("backup failed: nothing sent")
            << "factory-reset" << true << true << 20 << QList<int>{} << int(C::Failed);
    }
    void operationRows() {
        QFETCH(QString, key);
        QFETCH(bool, backup);
        QFETCH(bool, backupFails);
        QFETCH(int, noticeMs);
        QFETCH(QList<int>, commands);
        QFETCH(int, cause);
        SimSession s;
        s.sim.Delays().FactoryResetMs = noticeMs;
        QVERIFY(s.Open());
        DeviceSession& d = *s.session;
        const OperationSpec* op = FindOperation(key);
        QVERIFY(op);
        int backups = 0;
        int framesBeforeBackup = -1;
        d.SetBackupBeforeSettingsLost([&] {
            ++backups;
            framesBeforeBackup = int(s.received.size());
            return backupFails ? Outcome::Failure(Outcome::Cause::Failed, QStringLiteral("backup"))
                               : Outcome::Done();
        });
        OperationPlan plan = d.PlanOperation(*op);
        QCOMPARE(plan.Step, LoadText(op->CaptionId));
        plan.Answer(Kind::Backup, backup);
        plan.Answer(Kind::Confirm, true);
        QVERIFY(plan.Settled());
        const Outcome o = d.RunOperation(*op, plan);
        QCOMPARE(int(o.Why), cause);
        QCOMPARE(backups, backup ? 1 : 0);
        if (backup)
            QCOMPARE(framesBeforeBackup, 0);
        // A restart is written, not waited for: its frame may still be on its way.
        QTRY_COMPARE(s.received.size(), commands.size());
        QCOMPARE(s.TakeCommands(), commands);
        QVERIFY(!d.Busy());
    }
};

QTEST_GUILESS_MAIN(TestPlans)
#include "tst_plans.moc"
