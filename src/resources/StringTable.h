#pragma once
// Every user-visible text of the tool, in English and Bulgarian, looked up by id.

#include <QString>
#include <QtGlobal>

#include <vector>

enum : quint16 {
    LangBulgarian = 1026,
    LangEnglish = 2057,
};

// The language LoadText answers in; English at start.
quint16 UiLanguage();
void SetUiLanguage(quint16 languageId);

// The text of the id in the current language, as the 1251 code page can show it
// (a character it lacks becomes "?"). Id 0 and unknown ids give the empty text.
QString LoadText(quint16 id);

// Every id the table holds, ascending.
std::vector<quint16> StringTableIds();

// A list item: the text id shown and the number the device setting carries.
struct ValueListItem {
    qint32 textId;
    quint8 value;
};
using ValueList = std::vector<ValueListItem>;

const ValueList& IncomingCallList(); // IncomingCallMT, grid column INCOMING_CALL
const ValueList& InputActionList();  // ActionInsMT, grid columns ACTION_IN1/ACTION_IN2
