#pragma once
// Where each setting's value came from: the start-up defaults, a read from a unit (its serial
// number, or the connection it was read on when the unit told none), or a settings file.
// Uploading values that came from neither this unit nor a file would overwrite the unit with
// defaults or with another unit's values, so the front end asks first.

#include "config/Setting.h"
#include "config/SettingsCatalogue.h"

#include <QObject>
#include <QString>

#include <array>
#include <vector>

struct ValueSource {
    enum Kind { Defaults, Unit, File };
    Kind What = Defaults;
    QString Serial;     // Unit: the unit's serial number as it told it
    int Connection = 0; // Unit: the connection it was read on
    QString Path;       // File

    bool operator==(const ValueSource& o) const {
        return What == o.What && Serial == o.Serial && Connection == o.Connection && Path == o.Path;
    }
};

class SettingsOrigin : public QObject {
    Q_OBJECT
public:
    explicit SettingsOrigin(QObject* parent = nullptr);

    // A new connection: the unit now connected and the number of this connection.
    void SetCurrentUnit(const QString& serial, int connection);
    void SetSerialNumber(const QString& serial);
    QString CurrentSerial() const { return m_serial; }

    void MarkRead(Setting s);                      // read from the unit connected now
    void MarkFile(Setting s, const QString& path); // loaded from a file
    const ValueSource& SourceOf(Setting s) const { return m_sources[std::size_t(s)]; }

    // The numbers table: emptied (at every handshake), read whole from the unit, or filled
    // from a file.
    void NumbersEmptied();
    void MarkNumbersRead();
    void MarkNumbersFile(const QString& path);
    QString DescribeNumbers() const;

    // Read from the unit connected now (a file does not count).
    bool ReadFromThisUnit(Setting s) const { return FromCurrentUnit(SourceOf(s)); }
    bool NumbersReadFromThisUnit() const { return FromCurrentUnit(m_numbers); }

    // Read from the unit connected now, or loaded from a file: an upload needs no question.
    bool Confirmed(Setting s) const;
    // The settings of the list whose values need the question before an upload.
    std::vector<Setting> Unconfirmed(const std::vector<Setting>& settings) const;
    // One line for the page: where the tab's values came from, in the current language.
    QString Describe(SettingTab tab) const;
    // The question before uploading values of the tab (or one setting) that need it.
    QString UploadQuestion(const QString& what) const;

signals:
    void Changed();

private:
    bool FromCurrentUnit(const ValueSource& source) const;
    QString DescribeSource(const ValueSource& source) const;

    void SetNumbers(const ValueSource& source);

    std::array<ValueSource, SettingCount> m_sources;
    ValueSource m_numbers;
    QString m_serial;
    int m_connection = 0;
};
