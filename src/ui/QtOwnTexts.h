#pragma once
// Qt's own texts (the standard buttons of message boxes, file dialogs, the edit menus of line
// edits and spin boxes) in the interface language, from the Qt translations of the system
// (Debian: qt6-translations-l10n).

#include <QtGlobal>

// Installs the Qt translation of the language, or removes it for English. Returns whether
// Qt's texts are now in that language (false when the system lacks the translation file).
bool ApplyQtOwnTexts(quint16 language);
