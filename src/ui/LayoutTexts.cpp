/*
 * Reads a string-table text in English, then puts the interface language back.
 */
#include "ui/LayoutTexts.h"

#include "resources/StringTable.h"

QString EnglishText(quint16 id) {
    const quint16 language = UiLanguage();
    SetUiLanguage(LangEnglish);
    const QString text = LoadText(id);
    SetUiLanguage(language);
    return text;
}
