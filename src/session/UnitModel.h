#pragma once
// What the tool knows of the connected unit: the link (none, searching, connected, in its
// bootloader, lost and waiting for it, closed), the unit's identity as told at the handshake,
// and for every setting and for the numbers where the value shown came from and whether that
// still holds. Every event the session sees updates it and it says so (Changed); the pages'
// origin lines, the status bar's link, the enabling of the device controls and the upload
// question all read it, so none of them keeps a copy of these facts.
//
// The values themselves stay where they are after any event: only what the tool claims about
// them changes.

#include "config/Setting.h"
#include "config/SettingsCatalogue.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <array>
#include <functional>
#include <vector>

// The unit as it told itself at the handshake (and later replies of the same requests).
struct UnitIdentity {
    QString VersionText;
    QString SerialNumber;
    QString SimId;
    bool Bootloader = false;
};

// Where one value came from and whether the unit still holds what the page shows.
struct ValueClaim {
    enum Source { Defaults, Unit, File, Operator };
    // Why a value that came from a unit no longer holds there.
    enum Lapse { Holds, FactoryReset, SettingsCleared };

    Source From = Defaults;
    QString Serial;       // Unit: the serial number the unit told (may be empty)
    int Connection = 0;   // Unit: the connection it was read or written on
    QDateTime At;         // Unit: when
    bool Written = false; // Unit: uploaded to the unit rather than read from it
    QString Path;         // File
    Lapse Why = Holds;
    // An upload of the value's tab stopped before this value was written.
    int StoppedWritten = -1; // -1: no upload stopped
    int StoppedTotal = 0;

    // The same claim, whenever it was made.
    bool SameClaim(const ValueClaim& o) const {
        return From == o.From && Serial == o.Serial && Connection == o.Connection &&
               Written == o.Written && Path == o.Path && Why == o.Why &&
               StoppedWritten == o.StoppedWritten && StoppedTotal == o.StoppedTotal;
    }
};

class UnitModel : public QObject {
    Q_OBJECT
public:
    enum class LinkState { None, Searching, Connected, Bootloader, Lost, Closed };

    explicit UnitModel(QObject* parent = nullptr);

    // --- Events -------------------------------------------------------------------------
    // The link.
    void SearchChanged(bool searching);
    // A handshake succeeded on the port: a new connection, unless the unit comes back from a
    // restart the tool asked for on the same port.
    void Connected(const QString& port, const UnitIdentity& identity);
    // The unit's serial number or SIM as a later reply told it.
    void SerialNumberTold(const QString& serial);
    void SimIdTold(const QString& sim);
    // A version reply on the open connection (the unit left or entered its bootloader).
    void VersionTold(const QString& versionText, bool bootloader);
    // The link went away under the connection; waiting: the session waits for the unit to
    // come back (USB), otherwise the connection is closed.
    void LinkLost(const QString& reason, bool waiting);
    void Closed();

    // The values.
    void SettingRead(Setting s);    // a reply of the unit connected now
    void SettingWritten(Setting s); // an upload the unit acknowledged
    void SettingLoaded(Setting s, const QString& path);
    void SettingTyped(Setting s); // the operator changed the value
    // An upload of the tab's settings stopped with written of total frames sent.
    void UploadStopped(SettingTab tab, int written, int total);
    // The numbers table: rebuilt empty for the unit's version (rows of default values),
    // emptied, and each row by its ID (1-based) as the values arrive or leave.
    void NumbersRebuilt(int rows);
    void NumbersEmptied();
    void NumbersRead(); // every row read from the unit connected now
    void NumberRowRead(int id);
    void NumberRowWritten(int id);
    void NumberRowLoaded(int id, const QString& path);
    void NumberRowTyped(int id);
    // The unit said it reset itself to its factory state.
    void FactoryReset();
    // A firmware update that clears the unit's settings was written.
    void SettingsCleared();
    // The tool asked the unit to restart: its settings stay; it comes back on the same port.
    void Restarted();

    // --- Queries ------------------------------------------------------------------------
    LinkState Link() const { return m_link; }
    QString Port() const { return m_port; }
    const UnitIdentity& Identity() const { return m_identity; }
    QString LostReason() const { return m_lostReason; }
    // The last handshake brought back a unit that was lost and awaited.
    bool CameBack() const { return m_cameBack; }
    // The status bar's link part, in the current language.
    QString LinkText() const;
    // Device controls may be enabled: a unit answers (its application or its bootloader; in
    // the bootloader the settings pages are closed by the update mode).
    bool DeviceControlsAllowed() const;
    // A connection is wanted but no unit answers (searching, or lost and waited for): nothing
    // that talks to the unit may be enabled, whatever else allows it.
    bool AwaitingUnit() const {
        return m_link == LinkState::Searching || m_link == LinkState::Lost;
    }

    const ValueClaim& ClaimOf(Setting s) const { return m_claims[std::size_t(s)]; }
    int NumberRows() const { return int(m_rows.size()); }
    // The row's claim; a row the table does not have has the defaults' claim.
    const ValueClaim& ClaimOfRow(int id) const;

    // The unit connected now holds the value as shown (read from it or written to it).
    bool ReadFromThisUnit(Setting s) const { return HeldByThisUnit(ClaimOf(s)); }
    // Every row of a table that has rows.
    bool NumbersReadFromThisUnit() const;
    // The value shown was changed (loaded from a file or typed) since it was last read from a
    // unit or uploaded to one: the pages mark it until it is uploaded or read again.
    bool ChangedSinceUnit(Setting s) const { return Edited(ClaimOf(s)); }
    bool RowChangedSinceUnit(int id) const { return Edited(ClaimOfRow(id)); }
    // Held by the unit connected now, loaded from a file or typed by the operator: an upload
    // needs no question.
    bool Confirmed(Setting s) const;
    std::vector<Setting> Unconfirmed(const std::vector<Setting>& settings) const;
    // One line for the page: where the tab's values came from, in the current language.
    QString Describe(SettingTab tab) const;
    QString DescribeNumbers() const;
    // The question before uploading values of the tab (or one setting) that need it.
    QString UploadQuestion(const QString& what) const;

    // Whether the connected unit's firmware holds the setting (unset: every one). A setting
    // it cannot hold is neither read nor unread from it, and no page line counts it.
    std::function<bool(Setting)> Holds;

signals:
    // Anything the model says changed; LinkChanged in addition when the link state did.
    void Changed();
    void LinkChanged();

private:
    static bool Edited(const ValueClaim& c) {
        return c.From == ValueClaim::File || c.From == ValueClaim::Operator;
    }
    bool ThisUnit(const ValueClaim& c) const;
    bool HeldByThisUnit(const ValueClaim& c) const;
    ValueClaim UnitClaim(bool written) const;
    QString DescribeClaim(const ValueClaim& c) const;
    void SetClaim(Setting s, const ValueClaim& c);
    void SetRowClaim(int id, const ValueClaim& c);
    void Lapse(ValueClaim::Lapse why);
    void SetLink(LinkState state);

    std::array<ValueClaim, SettingCount> m_claims;
    std::vector<ValueClaim> m_rows; // the numbers table's rows, ID 1 first
    LinkState m_link = LinkState::None;
    QString m_port;
    UnitIdentity m_identity;
    QString m_lostReason;
    int m_connection = 0; // connections so far: tells units without serial apart
    bool m_cameBack = false;
    bool m_comingBack = false; // a restart was asked: the unit returns on the same port
    QString m_restartPort;
};
