#include "firmware/FirmwareUpdate.h"

#include "firmware/DeviceIdentity.h"
#include "protocol/Dispatcher.h"
#include "protocol/Exchange.h"
#include "protocol/Frame.h"
#include "protocol/Notices.h"
#include "protocol/OperationGate.h"
#include "protocol/TrafficLog.h"
#include "resources/StringTable.h"
#include "transport/ConnectionManager.h"
#include "transport/UsbLink.h"

#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <cmath>

namespace {

constexpr quint16 kUpdateComplete = 311;
constexpr quint16 kErrorInFile = 312;
constexpr quint16 kWrongDevice = 313;
constexpr quint16 kNoVersion = 314;
constexpr quint16 kFileLength = 315;
constexpr quint16 kUnknownDevice = 316;
constexpr quint16 kCanceled = 317;
constexpr quint16 kConfirm = 320;
constexpr quint16 kUpdateError = 321;
constexpr quint16 kWrongGeneration = 332;
constexpr quint16 kDowngrade = 336;
constexpr quint16 kTooOldForHw = 337;
constexpr quint16 kNoLoaderOverUsb = 341;
constexpr quint16 kFileUnreadable = 361;
constexpr quint16 kVersionNotNumber = 362;
constexpr quint16 kKeyFileUnusable = 363;
constexpr quint16 kBackupOffer = 1474;
constexpr quint16 kBeforeFirmware = 1477;
// A file is checked before the unit has told its chunk size: any size does, the transfer
// cuts the image again for the size in force.
constexpr int kPlanChunkSize = 1024;
constexpr quint16 kFileStep = 1117;
constexpr quint16 kUpdateStep = 1118;

// Each "%s" in turn gets the next value.
QString FillPlaceholders(QString text, const QStringList& values) {
    qsizetype from = 0;
    for (const QString& v : values) {
        const qsizetype at = text.indexOf(QStringLiteral("%s"), from);
        if (at < 0)
            break;
        text.replace(at, 2, v);
        from = at + v.size();
    }
    return text;
}

// Two upper-case hexadecimal digits per byte, high digit first.
QString HexText(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toHex().toUpper());
}

// Restores the buttons on every way out of the sequence.
class RunningScope {
public:
    RunningScope(FirmwareUpdate& update, bool& running) : m_update(&update), m_running(running) {
        m_running = true;
        emit m_update->RunningChanged(true);
    }
    ~RunningScope() {
        if (m_update) {
            m_running = false;
            emit m_update->RunningChanged(false);
        }
    }
    RunningScope(const RunningScope&) = delete;
    RunningScope& operator=(const RunningScope&) = delete;

private:
    QPointer<FirmwareUpdate> m_update;
    bool& m_running;
};

} // namespace

FirmwareUpdate::FirmwareUpdate(const FirmwareUpdateContext& context, QObject* parent)
    : QObject(parent), m_ctx(context), m_key(LoadFirmwareKey()) {
    Dispatcher& dispatch = m_ctx.Dispatch;
    dispatch.RegisterHandler(ChunkRequest, [this](const FrameFields& f) { HandleChunkRequest(f); });
    dispatch.RegisterHandler(Cancel, [this](const FrameFields&) {
        FinishUpdate(LoadText(kCanceled), true,
                     Outcome::Failure(Outcome::Cause::DeviceCancelled, CurrentStep()));
    });
    // A closed link ends a wait for the next chunk request at once.
    connect(&m_ctx.Connection, &ConnectionManager::ConnectionClosed, this, &FirmwareUpdate::Wake);
    // So does a lost link (a USB device gone): no request can come over it any more.
    connect(&m_ctx.Link, &Exchange::LinkEpochChanged, this, &FirmwareUpdate::Wake);
    // A USB unit that restarted with its new firmware is back once it is reopened.
    connect(&m_ctx.Connection, &ConnectionManager::ConnectionOpened, this, [this] {
        m_unitBack = true;
        Wake();
    });
}

FirmwareUpdate::~FirmwareUpdate() {
    m_ctx.Dispatch.UnregisterHandler(ChunkRequest);
    m_ctx.Dispatch.UnregisterHandler(Cancel);
    if (m_wait)
        m_wait->exit(1);
}

void FirmwareUpdate::HandleChunkRequest(const FrameFields& frame) {
    const qint32 chunk = frame.Integer(2);
    ChunkRequestId = frame.Seq();
    RequestedChunk = chunk;
    ++m_requestsArrived;
    Wake();
}

void FirmwareUpdate::UnitStarted() {
    m_unitBack = true;
    Wake();
}

void FirmwareUpdate::Wake() {
    if (m_wait)
        m_wait->exit(0);
}

bool FirmwareUpdate::LinkIsUsb() const {
    return m_ctx.Usb.LinkInUse();
}

void FirmwareUpdate::ShowError(quint16 textId) {
    if (Boxes())
        Boxes()->Tell(NoticeKind::Error, LoadText(textId));
}

void FirmwareUpdate::Fail(Outcome::Cause why, const QString& step, const QString& text) {
    if (Boxes())
        Boxes()->Tell(NoticeKind::Error, text);
    if (m_outcome.Ok()) {
        m_outcome = Outcome::Failure(why, step, text);
        m_outcome.Told = Boxes() != nullptr;
    }
}

void FirmwareUpdate::EndWithoutBox() {
    m_silent = m_running; // only the running sequence is silenced; it clears this at its end
    UpdateChunkCount = 0;
    RequestedChunk = 0;
    Wake();
}

QString FirmwareUpdate::CurrentStep() const {
    if (!m_transferring || UpdateChunkCount <= 0)
        return LoadText(kUpdateStep);
    return StepName::Chunk(m_servingChunk > 0 ? m_servingChunk : m_lastChunk + 1, UpdateChunkCount);
}

void FirmwareUpdate::Stop() {
    // Once the last chunk landed there is nothing left to stop but the wait for the unit.
    if (m_running && m_outcome.Ok() && !m_completed)
        m_outcome = Outcome::Failure(Outcome::Cause::Stopped, CurrentStep());
    m_stopped = m_running;
    UpdateChunkCount = 0;
    emit RunningChanged(false);
    Wake();
}

void FirmwareUpdate::FinishUpdate(const QString& text, bool isError, const Outcome& failure) {
    UpdateChunkCount = 0;
    RequestedChunk = 0;
    Wake();
    if (isError && m_outcome.Ok()) {
        m_outcome = failure.Ok() ? Outcome::Failure(Outcome::Cause::Failed, LoadText(kUpdateStep))
                                 : failure;
        // A failure without a cause of its own is said by the box's text; one with a cause
        // says it in words, and the box stays the box.
        if (m_outcome.Detail.isEmpty() && m_outcome.Why == Outcome::Cause::Failed)
            m_outcome.Detail = text;
        m_outcome.Told = Boxes() != nullptr;
    }
    if (!Boxes())
        return;
    // On USB the link must keep being serviced while the box is open.
    if (LinkIsUsb()) {
        if (isError)
            Boxes()->Tell(NoticeKind::ErrorNonBlocking, text);
        else
            Boxes()->Tell(NoticeKind::InformationNonBlocking, text);
    } else if (isError) {
        Boxes()->Tell(NoticeKind::Error, text);
    } else {
        Boxes()->Tell(NoticeKind::Information, text);
    }
}

bool FirmwareUpdate::PrepareFirmwareImage(const QString& path, int chunkSize) {
    Image.Clear();
    m_settingsLost = false;
    const QString step = LoadText(kFileStep);
    const auto refuse = [this, &step](const QString& text) {
        Fail(Outcome::Cause::Refused, step, text);
        return false;
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refuse(LoadText(kFileUnreadable) + file.errorString());
    // Nothing a real image could need is larger than the cap; the archive is smaller still.
    const QByteArray bytes = file.read(kMaxFirmwareImageSize + 1);
    if (file.error() != QFileDevice::NoError)
        return refuse(LoadText(kFileUnreadable) + file.errorString());
    file.close();
    if (bytes.isEmpty())
        return refuse(LoadText(kFileLength));
    UpdateChunkCount = 0;
    RequestedChunk = 0;
    ChunkRequestId = 0;
    if (!m_key.Usable())
        return refuse(LoadText(kKeyFileUnusable) + m_key.Path + QStringLiteral(" (") +
                      m_key.Problem() + QLatin1Char(')'));
    if (bytes.size() > kMaxFirmwareImageSize)
        return refuse(LoadText(kErrorInFile));
    const DeviceIdentity& id = m_ctx.Identity;
    FirmwareCheck check = ExamineFirmwareFile(
        bytes, m_key.Key,
        {id.FwVersion, id.HwVersion, chunkSize < 0 ? id.UpdateChunkSize : chunkSize});
    using Outcome = FirmwareCheck::Outcome;
    switch (check.Result) {
    case Outcome::EmptyFile:
        return refuse(LoadText(kFileLength));
    case Outcome::BadArchive:
        return refuse(LoadText(kErrorInFile));
    case Outcome::NoVersion:
        return refuse(LoadText(kNoVersion));
    case Outcome::VersionNotNumber:
        return refuse(LoadText(kVersionNotNumber) + QLatin1Char('\'') + check.VersionText.left(40) +
                      QLatin1Char('\''));
    case Outcome::WrongDevice:
        return refuse(LoadText(kWrongDevice));
    case Outcome::WrongGeneration:
        return refuse(FillPlaceholders(LoadText(kWrongGeneration),
                                       {DeviceIdentity::VersionText(id.HwVersion),
                                        QString::asprintf("%0.2f", check.Image.Version)}));
    case Outcome::TooOldForHw:
        return refuse(LoadText(kTooOldForHw));
    case Outcome::Ready:
        break;
    }
    m_settingsLost = check.DowngradeWarning;
    Image = std::move(check.Image);
    return true;
}

OperationPlan FirmwareUpdate::Plan(const QString& path) {
    OperationPlan plan;
    plan.Step = LoadText(kUpdateStep);
    plan.Path = path;
    if (path.isEmpty()) {
        plan.Refusal = Outcome::Failure(Outcome::Cause::Declined, LoadText(kFileStep));
        return plan;
    }
    // Checked against the unit as the handshake told it; the update checks the file again
    // against the version reply it starts with. Nothing is told now: the plan carries it.
    QPointer<Notices> notices = m_notices;
    m_notices = nullptr;
    const Outcome saved = m_outcome;
    m_outcome = Outcome::Done();
    const bool ready = PrepareFirmwareImage(
        path, m_ctx.Identity.UpdateChunkSize > 0 ? m_ctx.Identity.UpdateChunkSize : kPlanChunkSize);
    const Outcome refused = m_outcome;
    m_outcome = saved;
    m_notices = notices;
    if (!ready) {
        plan.Refusal = refused;
        Image.Clear();
        return plan;
    }
    if (m_settingsLost)
        plan.Warnings.push_back(LoadText(kDowngrade));
    PlanQuestion confirm;
    confirm.Text = LoadText(kConfirm).replace(QStringLiteral("%0.2f"),
                                              QString::asprintf("%0.2f", Image.Version));
    confirm.OkCancel = true;
    confirm.DefaultYes = true;
    plan.Questions.push_back(confirm);
    if (m_settingsLost) {
        PlanQuestion backup;
        backup.What = PlanQuestion::Kind::Backup;
        backup.Text = LoadText(kBackupOffer).arg(LoadText(kBeforeFirmware));
        backup.Required = false;
        plan.Questions.push_back(backup);
    }
    Image.Clear();
    return plan;
}

Outcome FirmwareUpdate::Run(const OperationPlan& plan) {
    const QString step = LoadText(kUpdateStep);
    // One operation at a time, this one included.
    if (!plan.Approved())
        return plan.NotApproved();
    OperationScope busy(m_ctx.Gate);
    if (!busy.Entered())
        return Outcome::Failure(Outcome::Cause::Busy, step);
    QPointer<FirmwareUpdate> self(this);
    m_silent = false;
    m_outcome = Outcome::Done();
    bool reachedEnd = false;
    {
        RunningScope running(*this, m_running);
        reachedEnd = RunSequence(plan);
        if (!self)
            return Outcome::Failure(Outcome::Cause::Failed, step);
    }
    m_silent = false;
    m_ctx.Connection.SetTransferRunning(false);
    // Another update first needs a new version reply.
    if (reachedEnd)
        m_ctx.Identity.UpdateChunkSize = 0;
    if (m_completed && m_settingsLost)
        emit SettingsCleared();
    if (m_outcome.Ok() && !m_completed)
        m_outcome = Outcome::Failure(Outcome::Cause::Failed, step);
    return m_outcome;
}

bool FirmwareUpdate::RunSequence(const OperationPlan& plan) {
    QPointer<FirmwareUpdate> self(this);
    Exchange& link = m_ctx.Link;
    DeviceIdentity& id = m_ctx.Identity;
    const QString step = LoadText(kUpdateStep);
    m_completed = false;
    m_lastAckLost = false;
    m_stopped = false;
    m_transferring = false;
    m_servingChunk = 0;

    const bool identified = link.SendAndWait(
        link.BuildMessage(DeviceIdentity::VersionRequest, QString()), DeviceIdentity::VersionReply);
    if (!self)
        return false;
    if (!identified || id.UpdateChunkSize == 0) {
        if (!identified)
            m_outcome = link.LastOutcome(StepName::ForReply(DeviceIdentity::VersionReply));
        Fail(Outcome::Cause::Failed, step, LoadText(kUnknownDevice));
        return false;
    }
    // The file as the unit answered now; it must still be what the operator agreed to.
    if (!PrepareFirmwareImage(plan.Path, id.UpdateChunkSize) || !self)
        return false;
    if (m_settingsLost && !plan.Has(PlanQuestion::Kind::Backup)) {
        Fail(Outcome::Cause::Refused, LoadText(kFileStep), LoadText(kDowngrade));
        return false;
    }
    if (m_settingsLost && plan.Wants(PlanQuestion::Kind::Backup) && BeforeSettingsLost) {
        const Outcome kept = BeforeSettingsLost();
        if (!self)
            return false;
        if (!kept.Ok()) {
            m_outcome = kept;
            return true;
        }
        if (!link.Connected()) {
            m_outcome = Outcome::Failure(Outcome::Cause::DeviceLost, step);
            return true;
        }
    }

    if (LinkIsUsb()) {
        const bool inLoader = EnterBootloaderOverUsb();
        if (!self)
            return false;
        if (!inLoader) {
            FinishUpdate(LoadText(kUpdateError), true);
            return false;
        }
    }

    // The chunk size may have changed since the file was prepared (the loader answers 2048):
    // the transfer uses the size in force now, for the count and the chunks alike.
    m_transferChunkSize = id.UpdateChunkSize;
    if (m_transferChunkSize <= 0 || Image.Empty()) {
        FinishUpdate(LoadText(kUpdateError), true);
        return false;
    }
    Image.Rechunk(m_key.Key, m_transferChunkSize);
    UpdateChunkCount = Image.ChunkCount();
    RequestedChunk = 0;

    const QString start = AddCrcTrailer(QStringLiteral("$$%1,%2,%3,%4,%5,%6,%7,")
                                            .arg(UpdateStart)
                                            .arg(link.TakeSeqNo())
                                            .arg(qint64(std::llround(Image.Version * 100)))
                                            .arg(UpdateChunkCount)
                                            .arg(m_transferChunkSize)
                                            .arg(Image.Size)
                                            .arg(Image.Checksum));
    const bool announced = link.SendAndWait(start, 0);
    if (!self)
        return false;
    if (!announced) {
        FinishUpdate(LoadText(kUpdateError), true, link.LastOutcome(step));
        return true;
    }

    m_lastChunk = 0;
    m_servingChunk = 0;
    m_transferring = true;
    emit TransferStarted();
    if (!self)
        return false;
    const quint32 linkEpoch = link.LinkEpoch();
    m_sinceChunk.start();
    for (;;) {
        const bool more = ServeChunkRequest();
        if (!self || !more)
            break;
        if (RequestedChunk == 0 && UpdateChunkCount != 0) {
            if (!link.Connected() || link.LinkEpoch() != linkEpoch) {
                // No request can come over a closed or lost link (the USB device is not
                // reopened while the transfer runs).
                FinishUpdate(LoadText(kUpdateError), true,
                             Outcome::Failure(Outcome::Cause::DeviceLost, step));
                break;
            }
            // A unit that asks for no chunk it can have (silence, or chunk 0 over and over)
            // for the whole bound is not waited for any longer.
            const int bound = ChunkWaitMs;
            const qint64 left = bound > 0 ? bound - m_sinceChunk.elapsed() : -1;
            if (bound > 0 && left <= 0) {
                Outcome silent =
                    Outcome::Failure(Outcome::Cause::NoChunkRequest,
                                     StepName::Chunk(m_lastChunk + 1, UpdateChunkCount));
                silent.WaitedMs = bound;
                FinishUpdate(LoadText(kUpdateError), true, silent);
                break;
            }
            // Woken once a second meanwhile, to tell how long it has waited.
            const qint64 waited = m_sinceChunk.elapsed();
            if (waited >= 1000) {
                emit WaitingForChunk(m_lastChunk + 1, UpdateChunkCount, int(waited / 1000));
                if (!self)
                    return false;
            }
            const qint64 toNextSecond = 1000 - waited % 1000;
            const qint64 slice = left < 0 ? toNextSecond : qMin(left, toNextSecond);
            if (!WaitForChunkRequest(int(slice))) {
                UpdateChunkCount = 0; // the program is quitting
                break;
            }
            if (!self)
                return false;
        }
        m_ctx.Connection.SetTransferRunning(true);
    }
    if (self)
        m_transferring = false;
    if (self && (m_completed || m_lastAckLost))
        ConfirmNewVersion();
    return self;
}

bool FirmwareUpdate::WaitForUnitBack() {
    QPointer<FirmwareUpdate> self(this);
    QElapsedTimer waited;
    waited.start();
    while (!m_unitBack && !m_silent && !m_stopped) {
        const qint64 left = ComeBackWaitMs - waited.elapsed();
        if (left <= 0 || !WaitForChunkRequest(int(left)) || !self)
            return false;
    }
    return m_unitBack && !m_silent && !m_stopped;
}

void FirmwareUpdate::ConfirmNewVersion() {
    QPointer<FirmwareUpdate> self(this);
    Exchange& link = m_ctx.Link;
    DeviceIdentity& id = m_ctx.Identity;
    // A USB unit that left the bus to restart is reopened from now on.
    m_ctx.Connection.SetTransferRunning(false);
    bool asked = false;
    if (WaitForUnitBack() && self && link.Connected()) {
        asked = link.SendAndWait(link.BuildMessage(DeviceIdentity::VersionRequest, QString()),
                                 DeviceIdentity::VersionReply);
    }
    if (!self || !m_lastAckLost)
        return;
    m_lastAckLost = false;
    // The unit runs the file's version: the image landed even though its acknowledgement
    // did not.
    if (asked && !id.BootloaderMode && id.FwVersion == int(std::llround(Image.Version * 100))) {
        m_completed = true;
        FinishUpdate(LoadText(kUpdateComplete), false);
    } else {
        FinishUpdate(LoadText(kUpdateError), true, m_lastAckFailure);
    }
}

bool FirmwareUpdate::WaitForChunkRequest(int limitMs) {
    QEventLoop loop;
    m_wait = &loop;
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, &loop, [&loop] { loop.exit(0); });
    if (limitMs >= 0)
        limit.start(limitMs);
    const int rc = loop.exec();
    return rc >= 0;
}

bool FirmwareUpdate::ServeChunkRequest() {
    if (UpdateChunkCount == 0)
        return false;
    if (RequestedChunk == 0)
        return true;
    QPointer<FirmwareUpdate> self(this);
    Exchange& link = m_ctx.Link;
    const qint32 p = RequestedChunk;
    const qint32 count = UpdateChunkCount;
    const quint64 requestsBefore = m_requestsArrived;
    bool result = false;

    SendSpec once;
    once.WaitForAck = false;
    const bool ackSent = link.Send(AddCrcTrailer(QStringLiteral("$$30,%1,").arg(ChunkRequestId)),
                                   once) == ExchangeResult::Done;
    if (!self)
        return false;
    if (!ackSent) {
        FinishUpdate(LoadText(kUpdateError), true, link.LastOutcome(StepName::Chunk(p, count)));
    } else if (p < 1 || p > UpdateChunkCount) {
        // Nothing outside the image is ever read or sent.
        FinishUpdate(LoadText(kUpdateError), true,
                     Outcome::Failure(Outcome::Cause::Failed, StepName::Chunk(p, count)));
    } else {
        const QByteArray bytes = Image.Chunk(p);
        const QString head = QStringLiteral("$$%1,%2,%3,").arg(Chunk).arg(link.TakeSeqNo()).arg(p);
        const QString frame = AddCrcTrailer(head + HexText(bytes) + QLatin1Char(','));
        const qsizetype star = frame.lastIndexOf(QLatin1Char('*'));
        SendSpec chunk;
        chunk.MoreAttempts = true;
        chunk.LogAs = head + QStringLiteral("---,") + frame.mid(star);
        if (p == count)
            m_unitBack = false; // from now on a start notice means the unit took the image
        m_servingChunk = p;
        const ExchangeResult sent = link.Send(frame, chunk);
        const bool acknowledged = sent == ExchangeResult::Done;
        if (!self)
            return false;
        m_servingChunk = 0;
        const bool mayHaveLanded =
            sent == ExchangeResult::NoAcknowledgement || sent == ExchangeResult::LinkLost;
        if (acknowledged) {
            result = true;
            m_lastChunk = p;
            m_sinceChunk.start();
            // A cancel during the wait has cleared the count: then nothing more is shown.
            if (UpdateChunkCount != 0) {
                emit ProgressChanged(int(qint64(p) * 100 / count),
                                     QStringLiteral("%1 / %2").arg(p).arg(count));
                emit ChunkSent(p, count);
                if (p == count) {
                    m_completed = true;
                    FinishUpdate(LoadText(kUpdateComplete), false);
                }
            }
        } else if (p == count && UpdateChunkCount != 0 && mayHaveLanded) {
            // The unit may have taken the last chunk and restarted before acknowledging it:
            // its version decides once it is back (ConfirmNewVersion).
            m_lastAckLost = true;
            m_lastAckFailure = link.LastOutcome(StepName::Chunk(p, count));
            UpdateChunkCount = 0;
            RequestedChunk = 0;
            return false;
        } else {
            FinishUpdate(LoadText(kUpdateError), true, link.LastOutcome(StepName::Chunk(p, count)));
        }
    }
    if (!self)
        return false;
    // A request that arrived meanwhile stays waiting, also one that asks for the same chunk
    // again (the device wants it once more).
    if (RequestedChunk == p && m_requestsArrived == requestsBefore)
        RequestedChunk = 0;
    return result;
}

bool FirmwareUpdate::EnterBootloaderOverUsb() {
    DeviceIdentity& id = m_ctx.Identity;
    if (id.BootloaderMode)
        return true;
    QPointer<FirmwareUpdate> self(this);
    Exchange& link = m_ctx.Link;
    const QString restart = AddCrcTrailer(QStringLiteral("$$%1,%2,%3,%4,%5,%6,%7,")
                                              .arg(UpdateStart)
                                              .arg(link.TakeSeqNo())
                                              .arg(0)
                                              .arg(0)
                                              .arg(id.UpdateChunkSize)
                                              .arg(0)
                                              .arg(0));
    link.SendAndWait(restart, 0); // the device may restart before it acknowledges
    if (!self)
        return false;

    // The device restarts into its loader; when it is back, the USB polling reopens it and
    // the handshake's version reply sets BootloaderMode.
    if (!id.BootloaderMode) {
        QEventLoop loop;
        QTimer limit;
        limit.setSingleShot(true);
        connect(&limit, &QTimer::timeout, &loop, [&loop] { loop.exit(0); });
        connect(&id, &DeviceIdentity::VersionReplyHandled, &loop, [&loop, &id] {
            if (id.BootloaderMode)
                loop.exit(0);
        });
        connect(&m_ctx.Connection, &ConnectionManager::ConnectionClosed, &loop,
                [&loop] { loop.exit(0); });
        limit.start(LoaderWaitMs);
        loop.exec();
        if (!self)
            return false;
    }
    const bool ok = id.BootloaderMode && link.Connected();
    if (!ok) {
        m_ctx.Log.LogTraffic(LoadText(kNoLoaderOverUsb), TrafficPrefix::Note());
        Fail(Outcome::Cause::Failed, LoadText(kUpdateStep), LoadText(kNoLoaderOverUsb));
    }
    emit UpdateModeRequested(false);
    return ok;
}
