// The commands over the settings file: read, save, upload and diff. Each reads the device
// with the whole-tab reads and writes or loads lines with the settings file's own routines.

#include "CliExit.h"
#include "CliJson.h"
#include "CliRunner.h"
#include "CliTexts.h"
#include "Partway.h"
#include "config/AuthorizedNumbers.h"
#include "config/DeviceOperations.h"
#include "config/LinesFile.h"
#include "config/NumbersTable.h"
#include "config/SettingsCatalogue.h"
#include "config/SettingsFile.h"
#include "protocol/Cp1251.h"
#include "resources/StringTable.h"
#include "session/DeviceSession.h"
#include "session/LatinPlan.h"

#include <QFile>
#include <QJsonArray>
#include <QMap>
#include <QSet>
#include <QTextStream>

#include <cstdio>

namespace {

// The command number of a settings-file line ("$$" command "," ...); 0 when there is none.
int LineCommand(const QString& line) {
    bool ok = false;
    const int command = line.mid(2).section(QLatin1Char(','), 0, 0).toInt(&ok);
    return line.startsWith(QStringLiteral("$$")) && ok ? command : 0;
}

// The line without its sequence number, which every save numbers afresh.
QString WithoutSequence(const QString& line) {
    QStringList fields = line.split(QLatin1Char(','));
    if (fields.size() > 1)
        fields.removeAt(1);
    return fields.join(QLatin1Char(','));
}

// The upload commands of a tab's settings, as its upload operation sends them.
QSet<int> UploadCommandsOf(TabOperation upload) {
    QSet<int> commands;
    for (const OperationStep& step : StepsOf(upload)) {
        if (step.What == OperationStep::Upload) {
            commands.insert(SpecOf(step.Which).Reply + 2);
        } else if (step.What == OperationStep::UploadNumbers) {
            for (int id = 1; id <= NumbersTable::MainRows; ++id)
                commands.insert(AuthorizedNumbers::MainReply(id) + 2);
            commands.insert(AuthorizedNumbers::ExtendedReply + 2);
        }
    }
    return commands;
}

} // namespace

Outcome CliRunner::ReadTabs(bool setup, bool inOuts) {
    m_partway = PartwayKind::Read;
    const auto run = [this](bool deviceSetup, quint16 label) {
        FollowProgress(LoadText(label));
        Outcome outcome = m_session->ReadTab(deviceSetup);
        StopFollowingProgress();
        if (outcome.Ok() && !m_session->IsConnected())
            outcome = Outcome::Failure(Outcome::Cause::DeviceLost, LoadText(label));
        return outcome;
    };
    Outcome read;
    if (setup) {
        read = run(true, CliText::DeviceSetupTab);
        if (!read.Ok())
            return read;
    }
    // The count covers both tabs: "300 of 524 read" whichever tab it stopped in.
    if (inOuts)
        return WithEarlierCounts(run(false, CliText::InOutTab), read);
    return read;
}

QStringList CliRunner::SettingsLines() {
    return m_session->SettingsFileLines();
}

OperationPlan CliRunner::PlanFileTexts() const {
    return PlanLatinFormsOfLines(m_fileLines, LoadText(CliText::DeviceSetupTab));
}

bool CliRunner::CheckFileFirst() {
    int settingsLines = 0;
    const QList<SkippedLine> faults = CheckSettingsLines(m_fileLines, &settingsLines);
    if (!faults.isEmpty()) {
        TellLines(CliText::FileLineFault, faults);
        return false;
    }
    if (settingsLines == 0) {
        m_dialogs.Error(LoadText(CliText::NoSettingsLine).arg(m_linesPath));
        return false;
    }
    return true;
}

bool CliRunner::CheckScriptFirst() {
    const QList<SkippedLine> refused = CheckScriptLines(m_fileLines);
    if (refused.isEmpty() || m_options.Unchecked)
        return true;
    TellLines(CliText::FileLineFault, refused);
    m_dialogs.Error(LoadText(CliText::NothingSentRefused).arg(refused.size()));
    return false;
}

void CliRunner::TellLines(quint16 textId, const QList<SkippedLine>& lines) {
    const QString& path = m_linesPath;
    for (const SkippedLine& line : lines) {
        const QString text =
            LoadText(textId).arg(path, QString::number(line.Number), line.Reason, line.Text);
        if (textId == CliText::SkippedNotHeld)
            m_dialogs.Warning(text);
        else
            m_dialogs.Error(text);
    }
}

bool CliRunner::ApplyFile(AppliedSettings* applied) {
    *applied = m_session->ApplySettingsLines(m_fileLines);
    // Checked before connecting already; whatever is skipped all the same is named.
    TellLines(CliText::FileLineFault, applied->Skipped);
    return applied->Skipped.isEmpty();
}

int CliRunner::Read() {
    const QString which = m_options.Arguments.value(0);
    const bool setup = which != QLatin1String("inouts");
    const bool inOuts = which != QLatin1String("setup");
    const Outcome read = ReadTabs(setup, inOuts);
    if (!read.Ok())
        return Finish(read);
    if (m_options.Json) {
        m_json.insert(QStringLiteral("settings"), CliJson::Settings(Session(), setup, inOuts));
        if (setup)
            m_json.insert(QStringLiteral("numbers"), CliJson::Numbers(Session().Numbers()));
        return CliExit::Ok;
    }
    QSet<int> wanted;
    if (setup)
        wanted += UploadCommandsOf(TabOperation::UploadDeviceSetup);
    if (inOuts)
        wanted += UploadCommandsOf(TabOperation::UploadInOuts);
    QStringList lines;
    for (const QString& line : SettingsLines()) {
        if (wanted.contains(LineCommand(line)))
            lines.append(line);
    }
    // The bytes of a settings file, so that the output redirected to a file is one.
    m_io.Out.flush();
    const QByteArray bytes = EncodeTextLines(lines);
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout);
    std::fflush(stdout);
    return CliExit::Ok;
}

int CliRunner::Save() {
    // Nothing is written unless the whole device was read.
    const Outcome read = ReadTabs(true, true);
    if (!read.Ok())
        return Finish(read);
    OperationPlan plan = m_session->PlanSaveSettings();
    if (!Settle(plan))
        return Finish(plan.NotApproved());
    if (!m_session->SaveSettings(m_options.Arguments.at(0), plan)) {
        m_failure = Outcome::Failure(Outcome::Cause::Failed, QStringLiteral("file"));
        return CliExit::Failed;
    }
    m_json.insert(QStringLiteral("file"), m_options.Arguments.at(0));
    return CliExit::Ok;
}

int CliRunner::Upload() {
    // What the unit cannot hold is known from the handshake: refused before anything is read.
    const QList<SkippedLine> notHeld = Session().LinesNotHeld(m_fileLines);
    if (!notHeld.isEmpty() && !m_options.SkipUnsupported) {
        TellLines(CliText::NotHeldLine, notHeld);
        m_dialogs.Error(LoadText(CliText::NothingSentNotHeld).arg(notHeld.size()));
        return CliExit::Usage;
    }
    // What the file does not name keeps the device's own value: the uploads send every
    // setting of the tab, so they first have to hold what the device holds.
    const Outcome read = ReadTabs(true, true);
    if (!read.Ok())
        return Finish(read);
    AppliedSettings applied;
    if (!ApplyFile(&applied))
        return CliExit::Usage;
    // The file's values are checked before the first frame, with the messages of the window.
    if (!m_session->CheckUploadValues())
        return CliExit::Usage;
    FollowProgress(LoadText(CliText::DeviceSetupTab));
    m_partway = PartwayKind::Written;
    // The file's texts go in the Latin form the operator took before the port opened.
    Outcome upload = m_session->UploadTab(true, m_plan);
    StopFollowingProgress();
    if (upload.Ok() && !m_session->IsConnected()) {
        const Outcome setup = upload;
        upload = Outcome::Failure(Outcome::Cause::DeviceLost, LoadText(CliText::DeviceSetupTab));
        upload = WithEarlierCounts(upload, setup);
    }
    if (upload.Ok()) {
        const Outcome setup = upload;
        FollowProgress(LoadText(CliText::InOutTab));
        upload = WithEarlierCounts(m_session->UploadTab(false, m_plan), setup);
        StopFollowingProgress();
    }
    TellLines(CliText::SkippedNotHeld, applied.NotHeld);
    if (!upload.Ok() || !m_options.Verify)
        return Finish(upload);
    // What was sent, texts in the form the unit got, before the read-back replaces it.
    ReportUnitStep(QStringLiteral("verify"));
    return Verify(SettingsLines());
}

int CliRunner::Verify(const QStringList& written) {
    m_partway = PartwayKind::Read;
    const Outcome read = ReadTabs(true, true);
    if (!read.Ok())
        return Finish(read);
    QJsonArray listed;
    const int differences = ListDifferences(SettingsLines(), written, &listed);
    m_json.insert(QStringLiteral("verified"), differences == 0);
    if (m_options.Json)
        m_json.insert(QStringLiteral("differences"), listed);
    if (differences == 0)
        return CliExit::Ok;
    return Finish(Outcome::Failure(Outcome::Cause::Failed, LoadText(CliText::VerifyStep),
                                   LoadText(CliText::VerifyDiffers).arg(differences)));
}

int CliRunner::ListDifferences(const QStringList& device, const QStringList& file,
                               QJsonArray* listed) {
    // Lines of one command come in the same order in both (number rows by row): the n-th
    // line of a command in one is compared with the n-th in the other.
    const auto keyed = [](const QStringList& in) {
        QMap<QPair<int, int>, QString> out;
        QMap<int, int> seen;
        for (const QString& line : in) {
            const int command = LineCommand(line);
            out.insert({command, seen[command]++}, WithoutSequence(line));
        }
        return out;
    };
    const QMap<QPair<int, int>, QString> ofDevice = keyed(device);
    const QMap<QPair<int, int>, QString> ofFile = keyed(file);
    QList<QPair<int, int>> keys = ofDevice.keys();
    for (const auto& key : ofFile.keys()) {
        if (!ofDevice.contains(key))
            keys.append(key);
    }
    int differences = 0;
    for (const auto& key : keys) {
        const QString d = ofDevice.value(key);
        const QString f = ofFile.value(key);
        if (d == f)
            continue;
        ++differences;
        if (m_options.Json) {
            // A side without the line has null.
            listed->append(
                QJsonObject{{QStringLiteral("command"), key.first},
                            {QStringLiteral("device"), d.isEmpty() ? QJsonValue() : QJsonValue(d)},
                            {QStringLiteral("file"), f.isEmpty() ? QJsonValue() : QJsonValue(f)}});
            continue;
        }
        if (!d.isEmpty())
            m_io.Out << "- " << d << '\n';
        if (!f.isEmpty())
            m_io.Out << "+ " << f << '\n';
    }
    m_io.Out.flush();
    return differences;
}

int CliRunner::Diff() {
    const Outcome read = ReadTabs(true, true);
    if (!read.Ok())
        return Finish(read);
    const QStringList device = SettingsLines();
    // The file on top of what the device holds: what the file does not name cannot differ,
    // and what the unit cannot hold is listed apart.
    AppliedSettings applied;
    if (!ApplyFile(&applied))
        return CliExit::Usage;
    const QStringList file = SettingsLines();

    QJsonArray listed;
    const int differences = ListDifferences(device, file, &listed);
    m_io.Out.flush();
    if (m_options.Json) {
        QJsonArray notHeld;
        for (const SkippedLine& line : applied.NotHeld)
            notHeld.append(QJsonObject{{QStringLiteral("line"), line.Number},
                                       {QStringLiteral("text"), line.Text},
                                       {QStringLiteral("reason"), line.Reason}});
        m_json.insert(QStringLiteral("identical"), differences == 0 && applied.NotHeld.isEmpty());
        m_json.insert(QStringLiteral("differences"), listed);
        m_json.insert(QStringLiteral("notHeld"), notHeld);
    }
    if (differences == 0 && applied.NotHeld.isEmpty()) {
        m_dialogs.Information(LoadText(CliText::NoDifference));
        return CliExit::Ok;
    }
    if (differences > 0)
        m_dialogs.Information(LoadText(CliText::Differences).arg(differences));
    if (!applied.NotHeld.isEmpty()) {
        TellLines(CliText::NotHeldLine, applied.NotHeld);
        m_dialogs.Information(LoadText(CliText::NotHeldCount).arg(applied.NotHeld.size()));
    }
    return CliExit::Failed;
}
