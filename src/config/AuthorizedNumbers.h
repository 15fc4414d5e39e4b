#pragma once
// The authorized numbers on the link: the handlers that store received rows, the checks of
// typed numbers, and the reads and uploads of single rows and of the whole list.

#include "config/SettingsCatalogue.h"

#include <QObject>
#include <QString>

#include <functional>

class DeviceIdentity;
class Dispatcher;
class Exchange;
class NumbersTable;
class Notices;
class QIODevice;

class AuthorizedNumbers : public QObject {
    Q_OBJECT
public:
    static constexpr qint16 FirstMainReply = 138; // row n: 138 + 3 (n - 1)
    static constexpr qint16 ExtendedReply = 153;
    static constexpr int ExtendedIndexes = 495;

    AuthorizedNumbers(Exchange& exchange, DeviceIdentity& identity, NumbersTable& table,
                      QObject* parent = nullptr);

    void SetNotices(Notices* notices) { m_notices = notices; }
    // 138/140 ... 150/152 and 153/155.
    void RegisterHandlers(Dispatcher& dispatcher);

    static qint16 MainReply(int id) { return qint16(FirstMainReply + 3 * (id - 1)); }
    // Empty text, or nothing but decimal digits and "+".
    static bool IsValidPhoneNumber(const QString& text);
    // Why a row's codes cannot go to a unit ("Incoming call: 9 is outside 0..7"); empty when
    // they can. Rows beyond the fifth carry the incoming call only (in1, in2 are ignored).
    static QString CodesFault(int id, int incoming, int in1, int in2);

    // The first row with an invalid number is reported (326) and becomes current; false then.
    bool ValidateAllNumbers();
    // The row's upload text; takes one sequence number. Empty when no row has that ID.
    QString FormatNumberUpload(int id, UploadTarget target, QIODevice* file = nullptr);
    bool RequestNumberRow(int id);
    bool ReadMainNumbers(bool withVersion);
    bool ReadAllNumbers(bool withVersion);
    // Link: every changed row, marks cleared as each is acknowledged. File: every row.
    bool UploadNumbers(UploadTarget target, QIODevice* file = nullptr);
    // The row's own Upload button: checks the number, sends the row, keeps its mark.
    bool UploadNumberRow(int id);

    // How the last read, upload or check ended, with the row named.
    const Outcome& LastOutcome() const { return m_last; }

    // How many exchanges ReadAllNumbers makes for the device as it is known now.
    int ReadAllSteps(bool withVersion) const;
    // How many rows the next list upload sends.
    int ChangedRows() const;

    // Told of every row a reply or a settings-file line stored, and of every row the unit
    // acknowledged in an upload (by ID); empty hooks do nothing.
    std::function<void(int id)> RowReceived;
    std::function<void(int id)> RowWritten;

signals:
    // One exchange of a list read or upload has ended (for progress).
    void StepDone();

private:
    void ReportInvalid(int id, const QString& number);

    Exchange& m_exchange;
    DeviceIdentity& m_identity;
    NumbersTable& m_table;
    bool Exchanged(bool ok, const QString& step);

    Notices* m_notices = nullptr;
    Outcome m_last;
};
