/*
 * Reads settings-file lines with ReadSettingsFileLine and sorts each into lists of skipped, not
 * held, out-of-range or applied lines. ApplySettingsLines feeds each accepted line to the caller's
 * dispatcher. A private ScratchSettings, built fresh for each call, parses the same line again so
 * the value can be checked against its row. CheckSettingsLines and CheckScriptLines run only that
 * scratch check and apply nothing, and LinesNotHeld runs only the version check. ListedLines and
 * SkippedLinesText turn the resulting SkippedLine lists into box text through AddList.
 */
#include "config/SettingsFile.h"

#include "config/AuthorizedNumbers.h"
#include "config/FileLines.h"
#include "config/NumbersTable.h"
#include "config/SettingsCatalogue.h"
#include "config/SettingsValues.h"
#include "firmware/DeviceIdentity.h"
#include "protocol/Dispatcher.h"
#include "protocol/Exchange.h"
#include "protocol/Frame.h"
#include "protocol/TrafficLog.h"
#include "resources/StringTable.h"

#include <QDir>

#include <algorithm>

namespace {

// String table ids handed to LoadText; the texts that take arguments are filled with .arg where
// they are used.
constexpr quint16 kInvalidNumber = 326; // "Invalid '"
constexpr quint16 kNotApplied = 1227;
constexpr quint16 kNeedsExtendedNumbers = 1228;
constexpr quint16 kNoRowsYet = 1229;
constexpr quint16 kBoxHeading = 1230;
constexpr quint16 kNotHeldHeading = 1231;
constexpr quint16 kOutOfRangeHeading = 1547;
constexpr quint16 kBoxLine = 1232;
constexpr quint16 kMore = 1233;
// Longer lines are cut in the box: a 300-character name would hide the reasons.
constexpr int kShownLength = 60;

// Numbers rows are named by their row number through StepName::NumbersRow, and every other line by
// its setting's caption.
QString Named(const SettingsFileLine& line) {
    return line.What == SettingsFileLine::NumbersRow ? StepName::NumbersRow(line.Row)
                                                     : CaptionOf(line.Which);
}

// An empty result means the unit can hold the line. Setting lines take the catalogue's
// WhyNotOffered reason, and numbers rows above the main rows need extended numbers support, whose
// reason names both the firmware and the hardware version. Any other kind of line yields empty.
QString WhyNotHeld(const SettingsFileLine& line, const SettingsCatalogue& settings,
                   const DeviceIdentity& identity) {
    // Without a version every line is taken, as the controls of every version are filled.
    if (identity.FwVersion == 0)
        return QString();
    if (line.What == SettingsFileLine::SettingLine) {
        const QString why = settings.WhyNotOffered(line.Which);
        // The name is prefixed only to a real reason, so an empty reason stays empty.
        return why.isEmpty() ? why : Named(line) + QStringLiteral(": ") + why;
    }
    if (line.What == SettingsFileLine::NumbersRow && line.Row > NumbersTable::MainRows &&
        !identity.SupportsExtendedNumbers())
        return Named(line) + QStringLiteral(": ") +
               LoadText(kNeedsExtendedNumbers)
                   .arg(DeviceIdentity::VersionText(DeviceIdentity::ExtendedNumbersFw),
                        DeviceIdentity::VersionText(DeviceIdentity::ExtendedNumbersHw));
    return QString();
}

SkippedLine Skipped(const QStringList& lines, qsizetype index, const QString& reason) {
    return {int(index + 1), TrimControls(lines.at(index)), reason};
}

// The settings' own handlers and checks on values that are nobody's: a line is applied here
// and its value checked against its row exactly as an upload would check it.
struct ScratchSettings {
    // Members are constructed in declaration order, and each one here takes the ones above it;
    // reordering them would pass objects not yet constructed.
    TrafficLog log;
    Exchange exchange{log};
    Dispatcher dispatcher{exchange, log};
    DeviceIdentity identity;
    SettingsValues values;
    SettingsCatalogue settings{exchange, identity, values};

    // With the handlers on this private dispatcher, ParseMessage fills this scratch's values and
    // never the caller's.
    ScratchSettings() { settings.RegisterHandlers(dispatcher); }

    // Empty when the line's value may go to a unit.
    QString Fault(const SettingsFileLine& line) {
        // Numbers rows are not parsed: field 0 is the number and fields 1 to 3 are the codes. A
        // missing field reads as an empty string, which toInt turns into 0.
        if (line.What == SettingsFileLine::NumbersRow) {
            const QString number = line.Values.value(0);
            if (!AuthorizedNumbers::IsValidPhoneNumber(number))
                return Named(line) + QStringLiteral(": ") + LoadText(kInvalidNumber) + number +
                       QLatin1Char('\'');
            if (number.trimmed().isEmpty())
                return QString(); // a free slot goes out with zeros
            const QString codes = AuthorizedNumbers::CodesFault(
                line.Row, line.Values.value(1).toInt(), line.Values.value(2).toInt(),
                line.Values.value(3).toInt());
            return codes.isEmpty() ? QString() : Named(line) + QStringLiteral(": ") + codes;
        }
        // The setting line is parsed into the scratch values first, so CheckValue sees the value
        // this very line set.
        if (!dispatcher.ParseMessage(line.Message, false))
            return LoadText(kNotApplied).arg(Named(line));
        const Outcome checked = settings.CheckValue(line.Which);
        // The refusal is worded by the check's own Step and Detail rather than by Named.
        return checked.Ok() ? QString() : checked.Step + QStringLiteral(": ") + checked.Detail;
    }
};

// A script line's message as the settings-file reader takes it, without the commas it may end
// with: sent, such a comma only adds an empty field after the values.
QString ScriptMessage(const QString& text) {
    QString message = TrimControls(text);
    // Everything from the first "//" is dropped: "$$5,1 // note" becomes "$$5,1".
    const qsizetype comment = message.indexOf(QStringLiteral("//"));
    if (comment >= 0)
        message = TrimControls(message.left(comment));
    // For example, "$$5,1,," becomes "$$5,1".
    while (message.endsWith(QLatin1Char(',')))
        message.chop(1);
    return message;
}

// The command of a "$$" message line; 0 for any other.
int CommandOf(const QString& message) {
    if (!message.startsWith(QStringLiteral("$$")))
        return 0;
    qint32 command = 0;
    const QStringList fields = SplitFields(message.mid(2));
    // Only the first field after "$$" counts: "$$12,3" gives 12, and "$$x,3" gives 0.
    return !fields.isEmpty() && ParseDecimal(fields.at(0), &command) ? command : 0;
}

// A unit stores what such a line carries: the upload of a setting or of a numbers row.
bool IsUpload(int command) {
    // A command that matches a setting is decided by that setting alone and is never tried against
    // the numbers rows.
    if (const SettingSpec* spec = FindSettingByCommand(command))
        return command == spec->Reply + 2;
    for (int id = 1; id <= NumbersTable::MainRows; ++id) {
        if (command == AuthorizedNumbers::MainReply(id) + 2)
            return true;
    }
    return command == AuthorizedNumbers::ExtendedReply + 2;
}

QString Shown(const QString& text) {
    if (text.size() <= kShownLength)
        return text;
    // A 75-character line keeps its first 57 characters plus "...", which makes exactly 60.
    return text.left(kShownLength - 3) + QStringLiteral("...");
}

void AddList(QString* text, const QList<SkippedLine>& lines, int most) {
    // With 25 lines and most 20, the list shows 20 lines followed by the kMore line with 5.
    const int shown = std::min(int(lines.size()), most);
    for (int i = 0; i < shown; ++i) {
        const SkippedLine& l = lines.at(i);
        *text += QLatin1Char('\n') + LoadText(kBoxLine).arg(l.Number).arg(l.Reason, Shown(l.Text));
    }
    if (lines.size() > shown)
        *text += QLatin1Char('\n') + LoadText(kMore).arg(lines.size() - shown);
}

} // namespace

// Checks run in a fixed order, and the first that fails decides the list. Nothing lines are passed
// over, and Refused lines go to Skipped. The version check (done only when both Settings and
// Identity are given) and the missing table row go to NotHeld, and a parse failure goes to
// Skipped. A scratch fault goes to OutOfRange but does not stop the line.
AppliedSettings ApplySettingsLines(Dispatcher& dispatcher, const QStringList& lines,
                                   const SettingsFileUnit& unit) {
    AppliedSettings result;
    // The rows' checks, told when the file is read rather than first at the upload.
    ScratchSettings scratch;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const SettingsFileLine line = ReadSettingsFileLine(lines.at(i));
        if (line.What == SettingsFileLine::Nothing)
            continue;
        if (line.What == SettingsFileLine::Refused) {
            result.Skipped.append(Skipped(lines, i, line.Reason));
            continue;
        }
        if (unit.Settings && unit.Identity) {
            const QString why = WhyNotHeld(line, *unit.Settings, *unit.Identity);
            if (!why.isEmpty()) {
                result.NotHeld.append(Skipped(lines, i, why));
                continue;
            }
        }
        const bool row = line.What == SettingsFileLine::NumbersRow;
        // This check runs only when a table is given; a null Row means the table has no such row
        // yet.
        if (row && unit.Numbers && !unit.Numbers->Row(line.Row)) {
            result.NotHeld.append(
                Skipped(lines, i, Named(line) + QStringLiteral(": ") + LoadText(kNoRowsYet)));
            continue;
        }
        // The real dispatcher parses before the scratch check, so an out-of-range value still
        // reaches the shown values.
        if (!dispatcher.ParseMessage(line.Message, false)) {
            result.Skipped.append(Skipped(lines, i, LoadText(kNotApplied).arg(Named(line))));
            continue;
        }
        const QString fault = scratch.Fault(line);
        if (!fault.isEmpty())
            result.OutOfRange.append(Skipped(lines, i, fault));
        // No continue follows OutOfRange, so such lines are still listed in Rows or Settings.
        if (row) {
            // Stored as a reply stores it (unmarked); from a file it is the operator's change.
            if (unit.Numbers)
                unit.Numbers->SetRecIsChanged(line.Row, true);
            // A repeated line is parsed again but listed only once, at its first place.
            if (!result.Rows.contains(line.Row))
                result.Rows.append(line.Row);
        } else if (!result.Settings.contains(line.Which)) {
            result.Settings.append(line.Which);
        }
    }
    return result;
}

// No version or table check is made here. The count includes faulty lines but neither Nothing nor
// Refused lines, and settingsLines may be null.
QList<SkippedLine> CheckSettingsLines(const QStringList& lines, int* settingsLines) {
    ScratchSettings scratch;
    QList<SkippedLine> faults;
    int named = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const SettingsFileLine line = ReadSettingsFileLine(lines.at(i));
        if (line.What == SettingsFileLine::Nothing)
            continue;
        if (line.What == SettingsFileLine::Refused) {
            faults.append(Skipped(lines, i, line.Reason));
            continue;
        }
        ++named;
        const QString fault = scratch.Fault(line);
        if (!fault.isEmpty())
            faults.append(Skipped(lines, i, fault));
    }
    if (settingsLines)
        *settingsLines = named;
    return faults;
}

QList<SkippedLine> CheckScriptLines(const QStringList& lines) {
    ScratchSettings scratch;
    QList<SkippedLine> refused;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // The cleaned message is what gets read, while the reported text is the raw line.
        const QString message = ScriptMessage(lines.at(i));
        if (!IsUpload(CommandOf(message)))
            continue;
        const SettingsFileLine line = ReadSettingsFileLine(message);
        // A setting's upload with the wrong fields is refused too: the unit would store them.
        const QString fault =
            line.What == SettingsFileLine::Refused ? line.Reason : scratch.Fault(line);
        if (!fault.isEmpty())
            refused.append(Skipped(lines, i, fault));
    }
    return refused;
}

// Only setting and numbers-row lines are looked at; Refused lines and missing table rows are not
// reported here.
QList<SkippedLine> LinesNotHeld(const QStringList& lines, const SettingsCatalogue& settings,
                                const DeviceIdentity& identity) {
    QList<SkippedLine> notHeld;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const SettingsFileLine line = ReadSettingsFileLine(lines.at(i));
        if (line.What != SettingsFileLine::SettingLine && line.What != SettingsFileLine::NumbersRow)
            continue;
        const QString why = WhyNotHeld(line, settings, identity);
        if (!why.isEmpty())
            notHeld.append(Skipped(lines, i, why));
    }
    return notHeld;
}

QString ListedLines(const QList<SkippedLine>& lines, int most) {
    QString text;
    AddList(&text, lines, most);
    // AddList puts a line end before every entry, so an empty list gives an empty string.
    return text.mid(1); // without the line end before the first
}

// An empty result means nothing needs telling, which is the AllTaken case.
QString SkippedLinesText(const QString& path, const AppliedSettings& applied, int most) {
    QString text;
    // The heading and the skipped list appear only when something was left out. The not-held part
    // is added only when it has lines, so the heading can stand over an empty skipped list.
    if (!applied.AllApplied()) {
        text = LoadText(kBoxHeading).arg(QDir::toNativeSeparators(path));
        AddList(&text, applied.Skipped, most);
        if (!applied.NotHeld.isEmpty()) {
            text += QLatin1Char('\n') + LoadText(kNotHeldHeading);
            AddList(&text, applied.NotHeld, most);
        }
    }
    if (!applied.OutOfRange.isEmpty()) {
        if (!text.isEmpty())
            text += QLatin1Char('\n');
        // The out-of-range part carries its own heading with the path and is joined to the first
        // part by a line end.
        text += LoadText(kOutOfRangeHeading).arg(QDir::toNativeSeparators(path));
        AddList(&text, applied.OutOfRange, most);
    }
    return text;
}
