/*
 * Tracks the connection to the unit and, for every setting and every number row, where its current
 * value came from: defaults, a file, the operator, or a unit read or written on some connection.
 * Link events from the session (search, connect, serial and version told, loss, close, restart)
 * update the link state, identity and a connection counter. Value events stamp a ValueClaim on a
 * setting or a 1-based row. The queries then decide from the claim and the current identity
 * whether a value is still held by the connected unit, and build the status lines and the upload
 * question. Changed is emitted for redraws; LinkChanged is emitted only when the state itself
 * moves.
 */
#include "session/UnitModel.h"

#include "protocol/LocalClock.h"
#include "resources/StringTable.h"

#include <QFileInfo>

#include <algorithm>

namespace {
// Ids of texts in the string table, read with LoadText; those with placeholders get a port,
// serial, count or file name through arg().
constexpr quint16 kDefaults = 1450;
constexpr quint16 kThisUnit = 1451;
constexpr quint16 kOtherUnit = 1452;
constexpr quint16 kFile = 1453;
constexpr quint16 kMixed = 1454;
constexpr quint16 kEarlierConnection = 1455;
constexpr quint16 kQuestion = 1456;
constexpr quint16 kUnitWithSerial = 1457;
constexpr quint16 kConnectedUnit = 1458;
constexpr quint16 kNotConnected = 1460;
constexpr quint16 kSearching = 1461;
constexpr quint16 kConnectedSerial = 1462;
constexpr quint16 kConnectedNoSerial = 1463;
constexpr quint16 kUsbLost = 1464;
constexpr quint16 kNotConnectedLost = 1497;
constexpr quint16 kNumbersNotRead = 1481;
constexpr quint16 kNumbersRead = 1482;
constexpr quint16 kNumbersFile = 1483;
constexpr quint16 kValuesBeforeReset = 1485;
constexpr quint16 kValuesBeforeClearing = 1486;
constexpr quint16 kNumbersBeforeReset = 1487;
constexpr quint16 kNumbersBeforeClearing = 1488;
constexpr quint16 kWrittenToThisUnit = 1489;
constexpr quint16 kAllTyped = 1490;
constexpr quint16 kSomeTyped = 1491;
constexpr quint16 kUploadStopped = 1492;
constexpr quint16 kReadOrWritten = 1493;
constexpr quint16 kNumbersReadOrWritten = 1494;
constexpr quint16 kNumbersSomeRead = 1495;
constexpr quint16 kNumbersAllTyped = 1496;

// Only the source and path are set; serial, connection and written keep their defaults, so two
// loads from one path compare as the same claim.
ValueClaim FileClaim(const QString& path) {
    ValueClaim c;
    c.From = ValueClaim::File;
    c.Path = path;
    return c;
}

ValueClaim OperatorClaim() {
    ValueClaim c;
    c.From = ValueClaim::Operator;
    return c;
}
} // namespace

UnitModel::UnitModel(QObject* parent) : QObject(parent) {}

// --- Link ---------------------------------------------------------------------------------

void UnitModel::SetLink(LinkState state) {
    // Changed goes out on every call, even when the state stays the same, so that identity fields
    // set just before (by Connected or VersionTold) still reach the views.
    const bool changed = state != m_link;
    m_link = state;
    emit Changed();
    if (changed)
        emit LinkChanged();
}

void UnitModel::SearchChanged(bool searching) {
    if (searching) {
        // A search under a lost USB unit or an open connection changes nothing of them.
        if (m_link == LinkState::Connected || m_link == LinkState::Bootloader ||
            m_link == LinkState::Lost)
            return;
        SetLink(LinkState::Searching);
    } else if (m_link == LinkState::Searching) {
        // Once any connection has been made (counter above 0) an ended search falls back to
        // Closed, otherwise to None.
        SetLink(m_connection > 0 ? LinkState::Closed : LinkState::None);
    }
}

void UnitModel::Connected(const QString& port, const UnitIdentity& identity) {
    // A unit that tells no serial number is recognised only within one connection; coming
    // back from the restart the tool asked for, on the same port, it is the same unit.
    const bool sameConnection = m_comingBack && port == m_restartPort && m_connection > 0;
    // Example: a restart asked on a port stores that port; if the unit reconnects there, the
    // counter stays the same and a serial-less unit's claims from before still match. If it
    // reconnects on another port, the counter rises and those claims no longer count as this unit.
    if (!sameConnection)
        ++m_connection;
    m_comingBack = false;
    // Set only when this connection ends a Lost wait, before SetLink replaces the state.
    m_cameBack = m_link == LinkState::Lost;
    m_port = port;
    m_identity = identity;
    m_lostReason.clear();
    SetLink(identity.Bootloader ? LinkState::Bootloader : LinkState::Connected);
}

void UnitModel::SerialNumberTold(const QString& serial) {
    // An unchanged serial emits nothing.
    if (serial == m_identity.SerialNumber)
        return;
    m_identity.SerialNumber = serial;
    emit Changed();
}

void UnitModel::SimIdTold(const QString& sim) {
    if (sim == m_identity.SimId)
        return;
    m_identity.SimId = sim;
    emit Changed();
}

void UnitModel::VersionTold(const QString& versionText, bool bootloader) {
    const LinkState state = bootloader ? LinkState::Bootloader : LinkState::Connected;
    // Returns early only when text, flag and link state all already agree; a changed bootloader
    // flag alone moves the link between Connected and Bootloader.
    if (versionText == m_identity.VersionText && bootloader == m_identity.Bootloader &&
        state == m_link)
        return;
    m_identity.VersionText = versionText;
    m_identity.Bootloader = bootloader;
    SetLink(state);
}

void UnitModel::LinkLost(const QString& reason, bool waiting) {
    m_lostReason = reason;
    if (waiting) {
        // The unit is expected back: what it holds is still what was read.
        SetLink(LinkState::Lost);
        return;
    }
    // A loss that is not waited for also drops any pending restart match, and Closed makes
    // ThisUnit reject every unit claim.
    m_comingBack = false;
    SetLink(LinkState::Closed);
}

void UnitModel::Closed() {
    m_comingBack = false;
    // The serial goes empty too, which matters for ThisUnit if a later connection is made.
    m_identity = UnitIdentity();
    m_port.clear();
    // A lost serial unit's reason stays with the closed state; Close clears it.
    if (m_link != LinkState::Closed)
        m_lostReason.clear();
    SetLink(LinkState::Closed);
}

QString UnitModel::LinkText() const {
    switch (m_link) {
    // None, and Closed without a lost reason, fall through to the plain not-connected text after
    // the switch.
    case LinkState::None:
        break;
    case LinkState::Closed:
        // A unit that went away stays named with its reason until the next connection.
        if (!m_lostReason.isEmpty())
            return LoadText(kNotConnectedLost).arg(m_lostReason);
        break;
    case LinkState::Searching:
        return LoadText(kSearching);
    case LinkState::Connected:
    case LinkState::Bootloader:
        if (m_identity.SerialNumber.isEmpty())
            return LoadText(kConnectedNoSerial).arg(m_port, m_identity.VersionText);
        return LoadText(kConnectedSerial)
            .arg(m_port, m_identity.VersionText, m_identity.SerialNumber);
    case LinkState::Lost:
        return LoadText(kUsbLost).arg(m_lostReason);
    }
    return LoadText(kNotConnected);
}

bool UnitModel::DeviceControlsAllowed() const {
    // Lost is left out: the unit is awaited but cannot answer.
    return m_link == LinkState::Connected || m_link == LinkState::Bootloader;
}

// --- Values -------------------------------------------------------------------------------

ValueClaim UnitModel::UnitClaim(bool written) const {
    // Stamps the current serial, connection number and local time; written tells an upload apart
    // from a read.
    ValueClaim c;
    c.From = ValueClaim::Unit;
    c.Serial = m_identity.SerialNumber;
    c.Connection = m_connection;
    c.At = LocalNow();
    c.Written = written;
    return c;
}

void UnitModel::SetClaim(Setting s, const ValueClaim& c) {
    // The claim array is indexed by the setting's value. The claim is always replaced, but Changed
    // is emitted only when SameClaim finds a difference.
    ValueClaim& now = m_claims[std::size_t(s)];
    const bool same = now.SameClaim(c);
    now = c;
    if (!same)
        emit Changed();
}

void UnitModel::SettingRead(Setting s) {
    SetClaim(s, UnitClaim(false));
}

void UnitModel::SettingWritten(Setting s) {
    SetClaim(s, UnitClaim(true));
}

void UnitModel::SettingLoaded(Setting s, const QString& path) {
    SetClaim(s, FileClaim(path));
}

void UnitModel::SettingTyped(Setting s) {
    SetClaim(s, OperatorClaim());
}

void UnitModel::UploadStopped(SettingTab tab, int written, int total) {
    // Values written before the stop hold on the unit (SettingWritten); the others of the tab
    // say how far the upload came.
    for (Setting s : SettingsOnTab(tab)) {
        ValueClaim& c = m_claims[std::size_t(s)];
        if (c.Written && HeldByThisUnit(c))
            continue;
        // Example: a stop after 3 of 10 gives each unwritten setting 3 and 10, and Describe wraps
        // its line with the stop text. A setting written and still held is skipped. Changed is
        // emitted even when nothing was marked.
        c.StoppedWritten = written;
        c.StoppedTotal = total;
    }
    emit Changed();
}

void UnitModel::NumbersRebuilt(int rows) {
    // Every row goes back to a default claim; a negative count leaves no rows.
    m_rows.assign(std::size_t(qMax(0, rows)), ValueClaim());
    emit Changed();
}

void UnitModel::NumbersEmptied() {
    if (m_rows.empty())
        return;
    m_rows.clear();
    emit Changed();
}

void UnitModel::NumbersRead() {
    // One pass and one signal for the whole table, each row getting a fresh read claim.
    for (ValueClaim& c : m_rows)
        c = UnitClaim(false);
    emit Changed();
}

void UnitModel::SetRowClaim(int id, const ValueClaim& c) {
    // Ids are 1-based; an id outside 1..row count is ignored without a signal.
    if (id < 1 || id > int(m_rows.size()))
        return;
    ValueClaim& now = m_rows[std::size_t(id - 1)];
    const bool same = now.SameClaim(c);
    now = c;
    if (!same)
        emit Changed();
}

void UnitModel::NumberRowRead(int id) {
    SetRowClaim(id, UnitClaim(false));
}

void UnitModel::NumberRowWritten(int id) {
    SetRowClaim(id, UnitClaim(true));
}

void UnitModel::NumberRowLoaded(int id, const QString& path) {
    SetRowClaim(id, FileClaim(path));
}

void UnitModel::NumberRowTyped(int id) {
    SetRowClaim(id, OperatorClaim());
}

const ValueClaim& UnitModel::ClaimOfRow(int id) const {
    // Out-of-range ids get this shared default claim instead of an error, so callers can always
    // read its fields.
    static const ValueClaim none;
    if (id < 1 || id > int(m_rows.size()))
        return none;
    return m_rows[std::size_t(id - 1)];
}

void UnitModel::Lapse(ValueClaim::Lapse why) {
    // What came from this unit was true before; the unit no longer holds it.
    for (ValueClaim& c : m_claims)
        if (ThisUnit(c))
            c.Why = why;
    for (ValueClaim& c : m_rows)
        if (ThisUnit(c))
            c.Why = why;
    emit Changed();
}

void UnitModel::FactoryReset() {
    Lapse(ValueClaim::FactoryReset);
}

void UnitModel::SettingsCleared() {
    Lapse(ValueClaim::SettingsCleared);
}

void UnitModel::Restarted() {
    m_comingBack = true;
    m_restartPort = m_port;
}

// --- Queries ------------------------------------------------------------------------------

bool UnitModel::ThisUnit(const ValueClaim& c) const {
    // Files, operator edits and defaults are never this unit's.
    if (c.From != ValueClaim::Unit)
        return false;
    // Only a unit that answers, or one lost and awaited, is "this unit".
    if (m_link != LinkState::Connected && m_link != LinkState::Bootloader &&
        m_link != LinkState::Lost)
        return false;
    // A unit that tells its serial number is recognised by it across connections; one that
    // tells none only within the connection its values were read on.
    if (!c.Serial.isEmpty() || !m_identity.SerialNumber.isEmpty())
        return c.Serial == m_identity.SerialNumber;
    // Example: with the claim serial and the current serial both empty, a claim read on connection
    // 2 matches only while the counter is still 2. A claim carrying a serial never matches a unit
    // that now tells none.
    return c.Connection == m_connection;
}

bool UnitModel::HeldByThisUnit(const ValueClaim& c) const {
    // After FactoryReset or SettingsCleared a claim is still this unit's but no longer held, so
    // DescribeClaim can report the lapse.
    return ThisUnit(c) && c.Why == ValueClaim::Holds;
}

bool UnitModel::Confirmed(Setting s) const {
    const ValueClaim& c = ClaimOf(s);
    // File and operator values count whichever unit is connected. Defaults, other units' values
    // and lapsed values do not, and PlanUpload asks about those before sending.
    return c.From == ValueClaim::File || c.From == ValueClaim::Operator || HeldByThisUnit(c);
}

std::vector<Setting> UnitModel::Unconfirmed(const std::vector<Setting>& settings) const {
    std::vector<Setting> result;
    for (Setting s : settings)
        if (!Confirmed(s))
            result.push_back(s);
    return result;
}

QString UnitModel::DescribeClaim(const ValueClaim& c) const {
    switch (c.From) {
    case ValueClaim::Defaults:
        return LoadText(kDefaults);
    case ValueClaim::File:
        return LoadText(kFile).arg(QFileInfo(c.Path).fileName());
    case ValueClaim::Operator:
        return LoadText(kAllTyped);
    case ValueClaim::Unit:
        break;
    }
    // The lapse reasons are checked before ThisUnit, because a reset claim is still this unit's
    // and would otherwise read as held.
    if (c.Why == ValueClaim::FactoryReset)
        return LoadText(kValuesBeforeReset);
    if (c.Why == ValueClaim::SettingsCleared)
        return LoadText(kValuesBeforeClearing);
    if (ThisUnit(c))
        return LoadText(c.Written ? kWrittenToThisUnit : kThisUnit)
            .arg(c.Serial.isEmpty() ? QStringLiteral("-") : c.Serial);
    if (c.Serial.isEmpty())
        return LoadText(kEarlierConnection);
    return LoadText(kOtherUnit).arg(c.Serial);
}

QString UnitModel::Describe(SettingTab tab) const {
    std::vector<Setting> settings = SettingsOnTab(tab);
    // When the Holds filter is set, only the settings it accepts are described.
    if (Holds)
        settings.erase(std::remove_if(settings.begin(), settings.end(),
                                      [this](Setting s) { return !Holds(s); }),
                       settings.end());
    if (settings.empty())
        return QString();
    // What the operator typed is told apart from where the rest came from.
    std::vector<const ValueClaim*> others;
    int typed = 0;
    // -1 means no stop was recorded; when several settings carry one, the last in tab order wins.
    int stoppedWritten = -1;
    int stoppedTotal = 0;
    for (Setting s : settings) {
        const ValueClaim& c = ClaimOf(s);
        if (c.StoppedWritten >= 0) {
            stoppedWritten = c.StoppedWritten;
            stoppedTotal = c.StoppedTotal;
        }
        if (c.From == ValueClaim::Operator)
            ++typed;
        else
            others.push_back(&c);
    }
    QString line;
    if (others.empty()) {
        line = LoadText(kAllTyped);
    } else {
        const ValueClaim& first = *others.front();
        bool same = true;
        bool held = true; // every one held by this unit, read or written
        bool written = false;
        bool read = false;
        for (const ValueClaim* c : others) {
            same = same && c->From == first.From && c->Serial == first.Serial &&
                   c->Connection == first.Connection && c->Path == first.Path &&
                   c->Why == first.Why && c->Written == first.Written;
            held = held && HeldByThisUnit(*c);
            written = written || c->Written;
            read = read || !c->Written;
        }
        // Held by this unit, whichever connection or way they came by, is one claim.
        const QString& serial = m_identity.SerialNumber;
        // Held and all read gives kThisUnit, held and all written gives kWrittenToThisUnit, and a
        // mix gives kReadOrWritten, each with the current serial or "-".
        if (held)
            line = LoadText(!written ? kThisUnit
                            : !read  ? kWrittenToThisUnit
                                     : kReadOrWritten)
                       .arg(serial.isEmpty() ? QStringLiteral("-") : serial);
        else if (same)
            line = DescribeClaim(first);
        else
            line = LoadText(kMixed).arg(Unconfirmed(settings).size());
        if (typed > 0)
            line = LoadText(kSomeTyped).arg(line).arg(typed);
    }
    if (stoppedWritten >= 0)
        line = LoadText(kUploadStopped).arg(line).arg(stoppedWritten).arg(stoppedTotal);
    return line;
}

bool UnitModel::NumbersReadFromThisUnit() const {
    // No rows counts as not read, so BackupNeedsRead asks for a read when the number table is
    // empty.
    if (m_rows.empty())
        return false;
    for (const ValueClaim& c : m_rows)
        if (!HeldByThisUnit(c))
            return false;
    return true;
}

QString UnitModel::DescribeNumbers() const {
    int typed = 0, held = 0, reset = 0, cleared = 0, file = 0;
    bool written = false;
    QString path;
    // Each row falls into at most one bucket, tested in this order. Default claims and claims from
    // other units fall into none and only count in the total.
    for (const ValueClaim& c : m_rows) {
        if (c.From == ValueClaim::Operator) {
            ++typed;
        } else if (c.From == ValueClaim::File) {
            if (file++ == 0)
                path = c.Path;
        } else if (HeldByThisUnit(c)) {
            ++held;
            written = written || c.Written;
        } else if (c.From == ValueClaim::Unit && c.Why == ValueClaim::FactoryReset) {
            ++reset;
        } else if (c.From == ValueClaim::Unit && c.Why == ValueClaim::SettingsCleared) {
            ++cleared;
        }
    }
    const int total = int(m_rows.size());
    const int others = total - typed;
    QString line;
    // Example: 10 rows with 2 typed and 8 held gives the read text wrapped with the typed count 2.
    // With all 10 typed the all-typed text returns at once, unwrapped.
    if (total == 0)
        line = LoadText(kNumbersNotRead);
    else if (others == 0)
        return LoadText(kNumbersAllTyped);
    else if (held == others)
        line = LoadText(written ? kNumbersReadOrWritten : kNumbersRead);
    else if (held > 0)
        line = LoadText(kNumbersSomeRead).arg(held).arg(total);
    // Nothing held by this unit: what the rows were before matters most.
    else if (reset > 0)
        line = LoadText(kNumbersBeforeReset);
    else if (cleared > 0)
        line = LoadText(kNumbersBeforeClearing);
    else if (file > 0)
        line = LoadText(kNumbersFile).arg(QFileInfo(path).fileName());
    else
        line = LoadText(kNumbersNotRead);
    if (typed > 0)
        line = LoadText(kSomeTyped).arg(line).arg(typed);
    return line;
}

QString UnitModel::UploadQuestion(const QString& what) const {
    const QString& serial = m_identity.SerialNumber;
    const QString unit =
        serial.isEmpty() ? LoadText(kConnectedUnit) : LoadText(kUnitWithSerial).arg(serial);
    // Uses the same phrase for the unit as PlanUpload's single-value question: the serial when one
    // is known, otherwise the connected-unit text.
    return LoadText(kQuestion).arg(what, unit);
}
