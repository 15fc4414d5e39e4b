#pragma once
// The connected device's identity (version reply 90, serial number 94, SIM ID 96) and the
// version predicates that gate features. Versions are integer hundredths: 2.04 is 204.

#include "firmware/IdentityView.h"
#include "firmware/VersionNeed.h"

#include <QObject>
#include <QString>

#include <functional>

class Dispatcher;

class DeviceIdentity : public QObject {
    Q_OBJECT
public:
    static constexpr qint16 VersionRequest = 91;
    static constexpr qint16 VersionReply = 90;
    static constexpr qint16 SerialNumberRequest = 95;
    static constexpr qint16 SerialNumberReply = 94;
    static constexpr qint16 SimIdRequest = 97;
    static constexpr qint16 SimIdReply = 96;
    static constexpr int ChunkSizeSerial = 256;
    static constexpr int ChunkSizeLarge = 2048; // loader or USB link
    // What the authorized numbers beyond the first five need.
    static constexpr int ExtendedNumbersFw = 212;
    static constexpr int ExtendedNumbersHw = 220;
    // The features that are no single setting; a setting's own condition is in its row.
    static constexpr VersionNeed ExtendedNumbersNeed{ExtendedNumbersFw, 0, ExtendedNumbersHw};
    static constexpr VersionNeed UnauthorizedSmsDisableNeed{207, 120, 0};

    explicit DeviceIdentity(QObject* parent = nullptr);

    void SetView(IdentityView* view) { m_view = view; }
    IdentityView* View() const { return m_view; }

    // Rows 90, 94 and 96 and the "SN# " notice.
    void RegisterHandlers(Dispatcher& dispatcher);

    // Returns false when a number after a tag cannot be read; what was done before that
    // step stays done and nothing later takes effect.
    bool HandleVersionReply(const QString& rawLine, const QString& versionText);
    void HandleSerialNumber(const QString& text);
    void HandleSimId(const QString& text);

    // Predicates; thresholds in hundredths.
    bool Holds(const VersionNeed& need) const { return need.HeldBy(FwVersion, HwVersion); }
    // The same as a predicate a settings row can point to.
    template <int Fw, int FwAlt, int Hw> bool HoldsVersion() const {
        return Holds(VersionNeed{Fw, FwAlt, Hw});
    }
    bool SupportsUnauthorizedSmsDisable() const { return Holds(UnauthorizedSmsDisableNeed); }
    bool SupportsExtendedNumbers() const { return Holds(ExtendedNumbersNeed); }
    VersionFeatures Features() const;

    // The 4 characters after the tag as a decimal number ("." separator), in hundredths
    // rounded half away from zero. False when the tag is absent or the text is no number.
    static bool ReadNumberAfterTag(const QString& text, const QString& tag, int* hundredths);
    static bool ParseHundredths(const QString& text, int* hundredths);
    // Hundredths as the operator reads a version: 204 is "2.04".
    static QString VersionText(int hundredths);

    // Identity state.
    int FwVersion = 0;
    int HwVersion = 0;
    bool BootloaderMode = false;
    int UpdateChunkSize = 0;
    QString DeviceVersionText;
    QString SerialNumber; // as last shown
    QString SimId;        // as last shown

    // Filled by the owner; empty hooks do nothing / answer false.
    std::function<void()> EmptyNumbersTable;
    std::function<bool()> UsbLinkInUse;

signals:
    void VersionReplyHandled(); // a version reply was handled completely
    void SerialNumberChanged(const QString& text);
    void SimIdChanged(const QString& text);

private:
    IdentityView* m_view = nullptr;
};
