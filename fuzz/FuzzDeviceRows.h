#pragma once
// What the tool has registered for received lines while connected: the identity rows
// (version, serial, SIM), the settings, numbers and status rows as the tool registers them,
// and stand-in rows for the firmware requests that read fields beyond the end. Shared by the
// fuzz targets that end in the dispatcher.

#include "config/AuthorizedNumbers.h"
#include "config/DeviceStatus.h"
#include "config/NumbersTable.h"
#include "config/SettingsCatalogue.h"
#include "config/SettingsValues.h"
#include "firmware/DeviceIdentity.h"
#include "protocol/Dispatcher.h"
#include "protocol/Exchange.h"
#include "protocol/TrafficLog.h"

#include <QCoreApplication>
#include <QTimeZone>

struct FuzzDeviceRows {
    FuzzDeviceRows()
        : exchange(log), dispatcher(exchange, log), settings(exchange, identity, values),
          numbers(exchange, identity, table), status(exchange) {
        // A fixed clock in UTC: the local time looked up for every logged line was most of a
        // run's time once inputs hold many lines, and says nothing about the parsing.
        log.Now = [] { return QDateTime(QDate(2026, 12, 13), QTime(9, 30, 15), QTimeZone::utc()); };
        log.AttachView([this](const QString& line) { logged += line.size(); });
        dispatcher.SerialNumberNotice = [this](const QString& sn) { logged += sn.size(); };
        dispatcher.SystemStartedNotice = [this] { ++logged; };
        const auto readAll = [this](const FrameFields& f) {
            for (qsizetype i = 2; i < 9; ++i) {
                if (i % 2 == 0)
                    logged += f.Text(i).size();
                else
                    logged += f.Integer(i);
            }
        };
        for (qint16 cmd : {66, 67})
            dispatcher.RegisterHandler(cmd, readAll);
        identity.RegisterHandlers(dispatcher);
        settings.RegisterHandlers(dispatcher);
        numbers.RegisterHandlers(dispatcher);
        status.RegisterHandlers(dispatcher);
        table.Rebuild(NumbersTable::ExtendedRows);
    }
    TrafficLog log;
    Exchange exchange;
    Dispatcher dispatcher;
    DeviceIdentity identity;
    SettingsValues values;
    SettingsCatalogue settings;
    NumbersTable table;
    AuthorizedNumbers numbers;
    DeviceStatus status;
    qint64 logged = 0;
};

// One application object for the whole run: the rows are QObjects.
inline void FuzzEnsureApplication() {
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}
