// Which settings file an upload's row names: the one the values it sends were loaded from,
// as the unit model claims them now. A file whose values were since read from the unit, typed
// over or uploaded is no longer the upload's source.

#include "config/SettingsCatalogue.h"
#include "session/DeviceSession.h"
#include "session/UnitModel.h"

QString DeviceSession::LoadedFileOf(const std::vector<Setting>& sent, bool rows,
                                    int onlyRow) const {
    QStringList files;
    const auto take = [&files](const ValueClaim& claim) {
        if (claim.From == ValueClaim::File && !claim.Path.isEmpty() && !files.contains(claim.Path))
            files << claim.Path;
    };
    for (Setting s : sent) {
        if (m_settings->Offered(s))
            take(m_unit->ClaimOf(s));
    }
    if (rows) {
        for (int id = 1; id <= m_unit->NumberRows(); ++id) {
            if (onlyRow == 0 || id == onlyRow)
                take(m_unit->ClaimOfRow(id));
        }
    }
    // Of several, the file loaded last, when some of its values go.
    if (files.contains(m_appliedFile))
        return m_appliedFile;
    return files.value(0);
}
