/*
 * Keeps a ValueSource for each setting and one for the numbers table, and compares each against
 * the unit connected now (its serial and connection number). The marks copy the current serial and
 * connection, so SetCurrentUnit must come before MarkRead or MarkNumbersRead. Every setter
 * replaces a source and emits Changed only when the source actually differs. FromCurrentUnit
 * drives both the confirmation that decides the upload question and the texts from Describe and
 * DescribeNumbers.
 */
#include "config/SettingsOrigin.h"

#include "resources/StringTable.h"

#include <QFileInfo>

namespace {
// String table ids handed to LoadText.
constexpr quint16 kDefaults = 1450;
constexpr quint16 kThisUnit = 1451;
constexpr quint16 kOtherUnit = 1452;
constexpr quint16 kFile = 1453;
constexpr quint16 kMixed = 1454;
constexpr quint16 kEarlierConnection = 1455;
constexpr quint16 kQuestion = 1456;
constexpr quint16 kUnitWithSerial = 1457;
constexpr quint16 kConnectedUnit = 1458;
constexpr quint16 kNumbersNotRead = 1481;
constexpr quint16 kNumbersRead = 1482;
constexpr quint16 kNumbersFile = 1483;
} // namespace

SettingsOrigin::SettingsOrigin(QObject* parent) : QObject(parent) {}

// This always emits, even for the same serial, because the connection number changed. Stored
// sources are left as they are and are judged against the new unit from now on.
void SettingsOrigin::SetCurrentUnit(const QString& serial, int connection) {
    m_serial = serial;
    m_connection = connection;
    emit Changed();
}

// The connection is kept. Once a serial arrives, values read on this connection while the serial
// was unknown (empty) no longer count as from this unit.
void SettingsOrigin::SetSerialNumber(const QString& serial) {
    if (serial == m_serial)
        return;
    m_serial = serial;
    emit Changed();
}

void SettingsOrigin::MarkRead(Setting s) {
    ValueSource source;
    source.What = ValueSource::Unit;
    source.Serial = m_serial;
    source.Connection = m_connection;
    // Re-marking with an identical source emits no Changed.
    if (m_sources[std::size_t(s)] == source)
        return;
    m_sources[std::size_t(s)] = source;
    emit Changed();
}

void SettingsOrigin::MarkFile(Setting s, const QString& path) {
    ValueSource source;
    source.What = ValueSource::File;
    source.Path = path;
    if (m_sources[std::size_t(s)] == source)
        return;
    m_sources[std::size_t(s)] = source;
    emit Changed();
}

// With source "A" and current "A", this is true on any connection. Source "" against current "B"
// is false, and with "" on both sides only the connection numbers are compared.
bool SettingsOrigin::FromCurrentUnit(const ValueSource& source) const {
    if (source.What != ValueSource::Unit)
        return false;
    // A unit that tells its serial number is recognised by it across connections; one that
    // tells none only within the connection its values were read on.
    if (!source.Serial.isEmpty() || !m_serial.isEmpty())
        return source.Serial == m_serial;
    return source.Connection == m_connection;
}

// A file counts as confirmed, while Defaults never do.
bool SettingsOrigin::Confirmed(Setting s) const {
    const ValueSource& source = SourceOf(s);
    return source.What == ValueSource::File || FromCurrentUnit(source);
}

std::vector<Setting> SettingsOrigin::Unconfirmed(const std::vector<Setting>& settings) const {
    std::vector<Setting> result;
    for (Setting s : settings)
        if (!Confirmed(s))
            result.push_back(s);
    return result;
}

QString SettingsOrigin::DescribeSource(const ValueSource& source) const {
    switch (source.What) {
    case ValueSource::Defaults:
        return LoadText(kDefaults);
    case ValueSource::File:
        // Only the file name is shown, not its folder.
        return LoadText(kFile).arg(QFileInfo(source.Path).fileName());
    case ValueSource::Unit:
        break;
    }
    // An empty serial is shown as "-".
    if (FromCurrentUnit(source))
        return LoadText(kThisUnit).arg(source.Serial.isEmpty() ? QStringLiteral("-")
                                                               : source.Serial);
    // A unit source that does not match is either from an earlier connection (no serial) or from
    // another unit (serial given).
    if (source.Serial.isEmpty())
        return LoadText(kEarlierConnection);
    return LoadText(kOtherUnit).arg(source.Serial);
}

// An empty tab gives an empty text. When all sources are equal, that shared source is described;
// otherwise the text gives the count of unconfirmed settings.
QString SettingsOrigin::Describe(SettingTab tab) const {
    const std::vector<Setting> settings = SettingsOnTab(tab);
    if (settings.empty())
        return QString();
    const ValueSource& first = SourceOf(settings.front());
    bool same = true;
    for (Setting s : settings)
        same = same && SourceOf(s) == first;
    if (same)
        return DescribeSource(first);
    return LoadText(kMixed).arg(Unconfirmed(settings).size());
}

QString SettingsOrigin::UploadQuestion(const QString& what) const {
    const QString unit =
        m_serial.isEmpty() ? LoadText(kConnectedUnit) : LoadText(kUnitWithSerial).arg(m_serial);
    return LoadText(kQuestion).arg(what, unit);
}

void SettingsOrigin::SetNumbers(const ValueSource& source) {
    if (m_numbers == source)
        return;
    m_numbers = source;
    emit Changed();
}

// A default ValueSource is of kind Defaults, so DescribeNumbers then reports the numbers as not
// read.
void SettingsOrigin::NumbersEmptied() {
    SetNumbers(ValueSource());
}

void SettingsOrigin::MarkNumbersRead() {
    ValueSource source;
    source.What = ValueSource::Unit;
    source.Serial = m_serial;
    source.Connection = m_connection;
    SetNumbers(source);
}

void SettingsOrigin::MarkNumbersFile(const QString& path) {
    ValueSource source;
    source.What = ValueSource::File;
    source.Path = path;
    SetNumbers(source);
}

QString SettingsOrigin::DescribeNumbers() const {
    if (m_numbers.What == ValueSource::File)
        return LoadText(kNumbersFile).arg(QFileInfo(m_numbers.Path).fileName());
    return LoadText(FromCurrentUnit(m_numbers) ? kNumbersRead : kNumbersNotRead);
}
