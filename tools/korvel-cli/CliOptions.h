#pragma once
// The command line of korvel-cli: options anywhere, then a command and its arguments.

#include <QDateTime>
#include <QString>
#include <QStringList>

struct CliOptions {
    QString Port = QStringLiteral("auto"); // --port auto|usb|usb:PATH|usb:serial=SN|PATH
    bool AssumeYes = false;                // --yes
    bool Verbose = false;                  // --verbose
    QString CapturePath;                   // --capture FILE
    bool SkipUnsupported = false;          // --skip-unsupported
    bool Unchecked = false;                // --unchecked (send-script)
    QString KeyPath;                       // --key FILE (firmware)
    bool NoBackup = false;                 // --no-backup (factory-reset, firmware)
    bool Verify = false;                   // --verify (upload: read back and compare)
    int ChunkWaitSeconds = -1;             // --chunk-wait S (firmware; 0: no bound); -1: not given
    int RestartWaitSeconds = -1;           // --restart-wait S (restart); -1: not given
    bool NoWait = false;                   // --no-wait (restart: the frame sent is enough)
    bool Json = false;                     // --json: one JSON object on standard output
    int Language = -1;                     // --lang: 0 Bulgarian, 1 English, -1 not given
    bool Watch = false;                    // --watch (status)
    int IntervalSeconds = 0;               // --interval S (status --watch); 0: not given
    bool Csv = false;                      // --csv (status --watch, history)
    QStringList Ports;                     // --ports P1,P2,... (list, provision)
    bool All = false;                      // --all (provision: every unit list finds)
    QString SettingsPath;                  // --settings FILE (provision)
    QString FirmwarePath;                  // --firmware DAT (provision)
    bool BackupAsked = false;              // --backup (provision; the default there)
    int Jobs = 0;                          // --jobs N (provision); 0: every unit at once
    int UnitTimeoutSeconds = -1;           // --unit-timeout S (provision); -1: not given
    bool ReportProgress = false; // --report-progress: a unit's run tells its steps to provision
    bool NoHistory = false;      // --no-history: the run adds no history row
    QDateTime Since;             // --since DATE (history); invalid: not given
    QString HistoryDb;           // --history-db FILE|URL; empty: the default file
    bool Help = false;
    bool Version = false;
    QString Command;
    QStringList Arguments;
};

// Reads the arguments after the program name. On bad usage returns false with the message in
// error (texts in the language --lang asked for, when it could be read).
bool ParseCliArguments(const QStringList& arguments, CliOptions* options, QString* error);

// Options that only some commands take (--watch, --interval, --csv with status; --csv and
// --json apart): checked once the command is known, before anything is opened.
bool CheckCommandOptions(const CliOptions& options, QString* error);
