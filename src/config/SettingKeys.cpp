/*
 * Maps a setting to the untranslated key string stored in its catalogue row.
 */
#include "config/SettingKeys.h"

#include "config/SettingsCatalogue.h"

QString SettingKey(Setting s) {
    return QLatin1String(SpecOf(s).Key);
}
