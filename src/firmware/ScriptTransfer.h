#pragma once
// The operations of the "Script" page: load a file into the script (and the settings controls),
// save the script, and send it to the device line by line, each line acknowledged.

#include "config/SettingsFile.h"
#include "protocol/Outcome.h"

#include <QObject>
#include <QString>

class Dispatcher;
class Exchange;
class OperationGate;
class Notices;
class ScriptDocument;

class ScriptTransfer : public QObject {
    Q_OBJECT
public:
    ScriptTransfer(ScriptDocument& script, Exchange& exchange, Dispatcher& dispatcher,
                   OperationGate& gate, QObject* parent = nullptr);

    void SetNotices(Notices* notices) { m_notices = notices; }
    // The unit loaded files are applied for: what its version cannot hold is left out and the
    // numbers rows a file fills are marked changed.
    void SetSettingsUnit(const SettingsFileUnit& unit) { m_unit = unit; }

    // "Send script to device": every line in order, stopping at the first one the device
    // does not acknowledge ("Error in sending script."); "Upload complete successfully."
    // when all were acknowledged, also for an empty script. The outcome names the line.
    // A script with lines the settings' checks refuse (CheckScriptLines) sends nothing and
    // names them, unless the operator chose to send them all the same (refusedApproved).
    Outcome SendScript(bool refusedApproved = false);

    // Brings the Script page to the front, replaces the script with the file's lines and
    // applies them to the settings (ApplySettingsLines); the lines it did not apply are told in
    // one box with their reasons. A file that cannot be read is reported and changes nothing.
    // While a request waits for the device nothing is loaded.
    bool LoadScriptFile(const QString& path);
    // What the last loaded file did to the settings.
    const AppliedSettings& LastApplied() const { return m_applied; }
    // Writes the script; a failure is reported and leaves the previous file as it was.
    bool SaveScriptFile(const QString& path);

    // The box of a script refused for its lines: "Error in sending script." and the lines with
    // the words an upload would use.
    static QString ScriptRefusalText(const QList<SkippedLine>& refused);

    bool Sending() const { return m_sending; }
    ScriptDocument& Script() { return m_script; }
    // Ends a running transfer once the line being sent has its answer, without a box: for an
    // owner that is closing. The lines after it are not sent.
    void CancelUpload() { m_cancelled = m_sending; }

    // What goes on the link for one script line: the line, ",", "*" and the checksum of both.
    static QString FrameScriptLine(const QString& line);
    // The sequence number a script line carries in field 1, if it is a message that has one.
    static bool ScriptLineSeqNo(const QString& line, quint16* seq);

signals:
    // A file is being loaded into the script: the Script page comes to the front.
    void ScriptPageWanted();
    // Lines acknowledged so far out of the lines of the script; (0, total) when sending starts.
    void UploadProgress(int sent, int total);
    // A file's lines were applied to the settings (LastApplied tells which).
    void SettingsFileApplied(const QString& path);

private:
    Outcome RefuseLines(const QList<SkippedLine>& refused);

    ScriptDocument& m_script;
    Exchange& m_exchange;
    Dispatcher& m_dispatcher;
    OperationGate& m_gate;
    Notices* m_notices = nullptr;
    SettingsFileUnit m_unit;
    AppliedSettings m_applied;
    bool m_sending = false;
    bool m_cancelled = false;
};
