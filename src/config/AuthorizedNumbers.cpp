/*
 * Keeps a unit's authorized-number rows in step with the table. Handlers registered on the
 * dispatcher store each received row, checks refuse bad numbers or codes before anything is sent,
 * and reads and uploads go through the exchange one frame at a time. Each exchange leaves its
 * outcome in m_last through Exchanged, so LastOutcome names the row an operation ended on. List
 * reads and uploads emit StepDone once per exchange for progress, and the RowReceived and
 * RowWritten hooks hear of stored and acknowledged rows.
 */
#include "config/AuthorizedNumbers.h"

#include "config/NumbersTable.h"
#include "firmware/DeviceIdentity.h"
#include "protocol/Cp1251.h"
#include "protocol/Dispatcher.h"
#include "protocol/Exchange.h"
#include "protocol/Frame.h"
#include "protocol/Notices.h"
#include "resources/StringTable.h"

#include <QIODevice>

#include <algorithm>

namespace {

// Text IDs for LoadText: the invalid-number message, the out-of-range template with two arguments,
// and the three column captions.
constexpr quint16 kInvalidNumber = 326;
constexpr quint16 kOutside = 1140;
constexpr quint16 kIncomingCallColumn = 901;
constexpr quint16 kActionIn1Column = 902;
constexpr quint16 kActionIn2Column = 903;

// The codes a grid column offers, as "0..7" for the message.
bool InList(const ValueList& list, int code, QString* range) {
    // Scans the whole list for its lowest and highest value while looking for the code. For values
    // 0..7 and code 9 the range becomes "0..7" and the result is false; an empty list gives "0..0"
    // and false.
    int low = 0;
    int high = 0;
    bool found = false;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const int value = list[i].value;
        low = i == 0 ? value : std::min(low, value);
        high = i == 0 ? value : std::max(high, value);
        found = found || value == code;
    }
    *range = QStringLiteral("%1..%2").arg(low).arg(high);
    return found;
}

} // namespace

AuthorizedNumbers::AuthorizedNumbers(Exchange& exchange, DeviceIdentity& identity,
                                     NumbersTable& table, QObject* parent)
    : QObject(parent), m_exchange(exchange), m_identity(identity), m_table(table) {}

void AuthorizedNumbers::RegisterHandlers(Dispatcher& dispatcher) {
    for (int id = 1; id <= NumbersTable::MainRows; ++id) {
        // One handler serves both the reply code and reply + 2, the code uploads are sent with.
        // Row 2 stores from 141 and from 143.
        const auto handler = [this, id](const FrameFields& f) {
            const QString number = f.Text(2);
            const int incoming = f.Integer(3);
            const int in1 = f.Integer(4);
            const int in2 = f.Integer(5);
            // Any nonzero SMS field is stored as 1.
            const int sms1 = f.Integer(6) != 0 ? 1 : 0;
            const int sms2 = f.Integer(7) != 0 ? 1 : 0;
            if (m_table.StoreNumberRow(id, number, incoming, in1, in2, sms1, sms2) && RowReceived)
                RowReceived(id);
        };
        dispatcher.RegisterHandler(MainReply(id), handler);
        dispatcher.RegisterHandler(qint16(MainReply(id) + 2), handler);
    }
    const auto extended = [this](const FrameFields& f) {
        const QString number = f.Text(2);
        const int incoming = f.Integer(3);
        const int index = f.Integer(4);
        // Only indexes of the extended rows: 0 or less would land on a main row.
        if (index < 1 || index > ExtendedIndexes)
            return;
        // Index 1 becomes ID MainRows + 1, the first extended row.
        const int id = index + NumbersTable::MainRows;
        if (m_table.StoreNumberRow(id, number, incoming, 0, 0, 0, 0) && RowReceived)
            RowReceived(id);
    };
    dispatcher.RegisterHandler(ExtendedReply, extended);
    dispatcher.RegisterHandler(ExtendedReply + 2, extended);
}

bool AuthorizedNumbers::IsValidPhoneNumber(const QString& text) {
    // An empty text has no character to refuse and passes.
    for (const QChar c : text) {
        if (!(c >= QLatin1Char('0') && c <= QLatin1Char('9')) && c != QLatin1Char('+'))
            return false;
    }
    return true;
}

void AuthorizedNumbers::ReportInvalid(int id, const QString& number) {
    // The number goes after the message text and is closed by a quote.
    const QString text = LoadText(kInvalidNumber) + number + QLatin1Char('\'');
    if (m_notices)
        m_notices->Tell(NoticeKind::Error, text);
    m_last = Outcome::Failure(Outcome::Cause::Refused, StepName::NumbersRow(id), text);
    // Told records whether the error was already shown, so a front end need not show it twice.
    m_last.Told = m_notices != nullptr;
}

// Returns ok as given while refreshing m_last for this step. Callers can branch on the result, and
// LastOutcome still names the row.
bool AuthorizedNumbers::Exchanged(bool ok, const QString& step) {
    m_last = m_exchange.LastOutcome(step);
    return ok;
}

QString AuthorizedNumbers::CodesFault(int id, int incoming, int in1, int in2) {
    QString range;
    // Reads range by reference, so it shows what the InList call just before it filled in.
    const auto fault = [&range](quint16 column, int code) {
        return LoadText(column) + QStringLiteral(": ") + LoadText(kOutside).arg(code).arg(range);
    };
    if (!InList(IncomingCallList(), incoming, &range))
        return fault(kIncomingCallColumn, incoming);
    // Extended rows carry only the incoming-call code.
    if (id > NumbersTable::MainRows)
        return QString();
    if (!InList(InputActionList(), in1, &range))
        return fault(kActionIn1Column, in1);
    if (!InList(InputActionList(), in2, &range))
        return fault(kActionIn2Column, in2);
    return QString();
}

bool AuthorizedNumbers::ValidateAllNumbers() {
    const QVector<NumberRow>& rows = m_table.Rows();
    for (int i = 0; i < rows.size(); ++i) {
        const NumberRow& row = rows.at(i);
        if (!IsValidPhoneNumber(row.NUMBER)) {
            // The failing row becomes current before the report. Row IDs are index + 1.
            emit m_table.CurrentRowRequested(i);
            ReportInvalid(i + 1, row.NUMBER);
            return false;
        }
        // A free slot goes out with zeros, whatever codes it still holds.
        const QString codes =
            row.NUMBER.trimmed().isEmpty()
                ? QString()
                : CodesFault(i + 1, row.INCOMING_CALL, row.ACTION_IN1, row.ACTION_IN2);
        if (!codes.isEmpty()) {
            emit m_table.CurrentRowRequested(i);
            if (m_notices)
                m_notices->Tell(NoticeKind::Error,
                                StepName::NumbersRow(i + 1) + QStringLiteral(": ") + codes);
            m_last = Outcome::Failure(Outcome::Cause::Refused, StepName::NumbersRow(i + 1), codes);
            m_last.Told = m_notices != nullptr;
            return false;
        }
    }
    m_last = Outcome::Done();
    return true;
}

QString AuthorizedNumbers::FormatNumberUpload(int id, UploadTarget target, QIODevice* file) {
    const NumberRow* row = m_table.Row(id);
    if (!row)
        return QString();
    // A free slot carries no actions, whatever the row still holds.
    const bool blank = row->NUMBER.trimmed().isEmpty();
    // A blank number sends every action code as 0. ID_IN_CMD in the extended branch is sent as
    // stored.
    const auto code = [blank](int v) { return QString::number(blank ? 0 : v); };
    // A sequence number is taken for a file line too.
    const quint16 seq = m_exchange.TakeSeqNo();
    QString text;
    if (id <= NumbersTable::MainRows) {
        // Row 1 gives "$$140,seq,number,in,a1,a2,s1,s2".
        text = QStringLiteral("$$%1,%2,").arg(MainReply(id) + 2).arg(seq) + row->NUMBER +
               QLatin1Char(',') + code(row->INCOMING_CALL) + QLatin1Char(',') +
               code(row->ACTION_IN1) + QLatin1Char(',') + code(row->ACTION_IN2) + QLatin1Char(',') +
               code(row->SMS_OUT1) + QLatin1Char(',') + code(row->SMS_OUT2);
    } else {
        text = QStringLiteral("$$%1,%2,").arg(ExtendedReply + 2).arg(seq) + row->NUMBER +
               QLatin1Char(',') + code(row->INCOMING_CALL) + QLatin1Char(',') +
               QString::number(row->ID_IN_CMD);
    }
    // A file gets the line in 1251 with CRLF and no checksum. The link gets a trailing comma and
    // the CRC trailer.
    if (target == UploadTarget::File) {
        if (file)
            file->write(ToCp1251(text + QStringLiteral("\r\n")));
        return text;
    }
    return AddCrcTrailer(text + QLatin1Char(','));
}

bool AuthorizedNumbers::RequestNumberRow(int id) {
    const NumberRow* row = m_table.Row(id);
    if (!row)
        return false;
    // Requests go out as reply + 1 and wait for the reply code itself.
    if (id <= NumbersTable::MainRows) {
        const qint16 reply = MainReply(id);
        return Exchanged(
            m_exchange.SendAndWait(m_exchange.BuildMessage(qint16(reply + 1), QString()), reply),
            StepName::NumbersRow(id));
    }
    // The extended request names the row by its stored ID_IN_CMD.
    return Exchanged(m_exchange.SendAndWait(m_exchange.BuildMessage(
                                                ExtendedReply + 1, QString::number(row->ID_IN_CMD)),
                                            ExtendedReply),
                     StepName::NumbersRow(id));
}

bool AuthorizedNumbers::ReadMainNumbers(bool withVersion) {
    if (withVersion) {
        const bool ok =
            Exchanged(m_exchange.SendAndWait(
                          m_exchange.BuildMessage(DeviceIdentity::VersionRequest, QString()),
                          DeviceIdentity::VersionReply),
                      StepName::ForReply(DeviceIdentity::VersionReply));
        // Emitted after each exchange, the failing one included. DeviceOperations takes one off
        // its count when a numbers step fails.
        emit StepDone();
        if (!ok)
            return false;
    }
    for (int id = 1; id <= NumbersTable::MainRows; ++id) {
        const qint16 reply = MainReply(id);
        const bool ok = Exchanged(
            m_exchange.SendAndWait(m_exchange.BuildMessage(qint16(reply + 1), QString()), reply),
            StepName::NumbersRow(id));
        emit StepDone();
        if (!ok)
            return false;
    }
    return true;
}

bool AuthorizedNumbers::ReadAllNumbers(bool withVersion) {
    if (!ReadMainNumbers(withVersion))
        return false;
    // Extended rows are asked only when the identity allows them, the same condition ReadAllSteps
    // counts. That makes 1 + MainRows + 495 steps with the version.
    if (!m_identity.SupportsExtendedNumbers())
        return true;
    for (int index = 1; index <= ExtendedIndexes; ++index) {
        const bool ok = Exchanged(
            m_exchange.SendAndWait(
                m_exchange.BuildMessage(ExtendedReply + 1, QString::number(index)), ExtendedReply),
            StepName::NumbersRow(NumbersTable::MainRows + index));
        emit StepDone();
        if (!ok)
            return false;
    }
    return true;
}

// Must match the number of StepDone signals ReadAllNumbers emits, or the progress total drifts.
int AuthorizedNumbers::ReadAllSteps(bool withVersion) const {
    return (withVersion ? 1 : 0) + NumbersTable::MainRows +
           (m_identity.SupportsExtendedNumbers() ? ExtendedIndexes : 0);
}

int AuthorizedNumbers::ChangedRows() const {
    return m_table.ChangedCount();
}

bool AuthorizedNumbers::UploadNumbers(UploadTarget target, QIODevice* file) {
    if (!ValidateAllNumbers())
        return false;
    // Puts the first row in view before the first frame.
    if (!m_table.Rows().isEmpty())
        emit m_table.CurrentRowRequested(0);
    // Rows are looked up by ID after every wait: the table may have been emptied meanwhile.
    for (int id = 1; const NumberRow* row = m_table.Row(id); ++id) {
        if (target == UploadTarget::File) {
            FormatNumberUpload(id, UploadTarget::File, file);
            continue;
        }
        // On the link unchanged rows are skipped; a file gets every row.
        if (row->REC_IS_CHANGED == 0)
            continue;
        const bool ok =
            Exchanged(m_exchange.SendAndWait(FormatNumberUpload(id, UploadTarget::Link), 0),
                      StepName::NumbersRow(id));
        emit StepDone();
        if (!ok)
            return false;
        // The mark is cleared only after acknowledgement. Rows after a failure stay marked for the
        // next upload.
        m_table.SetRecIsChanged(id, false);
        if (RowWritten)
            RowWritten(id);
    }
    return true;
}

bool AuthorizedNumbers::UploadNumberRow(int id) {
    const NumberRow* row = m_table.Row(id);
    if (!row)
        return false;
    // Only the number is checked here, not the codes, and the row's change mark is left as it was.
    if (!IsValidPhoneNumber(row->NUMBER)) {
        ReportInvalid(id, row->NUMBER);
        return false;
    }
    const bool ok = Exchanged(m_exchange.SendAndWait(FormatNumberUpload(id, UploadTarget::Link), 0),
                              StepName::NumbersRow(id));
    if (ok && RowWritten)
        RowWritten(id);
    return ok;
}
