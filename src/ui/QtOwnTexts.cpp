#include "ui/QtOwnTexts.h"

#include "resources/StringTable.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

namespace {

// One translator for the process, owned by the application object.
QPointer<QTranslator>& Installed() {
    static QPointer<QTranslator> translator;
    return translator;
}

} // namespace

bool ApplyQtOwnTexts(quint16 language) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return false;
    QPointer<QTranslator>& installed = Installed();
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed.data();
    }
    if (language == LangEnglish)
        return true; // Qt's own texts are English
    auto* translator = new QTranslator(app);
    if (!translator->load(QStringLiteral("qtbase_bg"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
    return true;
}
