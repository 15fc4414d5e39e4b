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

// Qt's texts that its Bulgarian translation leaves in English (the file dialog's words for
// what a file is), from the string table; every other text falls through to Qt's own.
class TQtGapTexts : public QTranslator {
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char*, int) const override {
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0 &&
            qstrcmp(context, "QFileIconProvider") != 0)
            return QString();
        struct Gap {
            const char* source;
            quint16 id;
        };
        static constexpr Gap kGaps[] = {{"Folder", 1800},
                                        {"File", 1801},
                                        {"%1 File", 1802},
                                        {"Drive", 1803},
                                        {"Shortcut", 1804}};
        for (const Gap& gap : kGaps)
            if (qstrcmp(source, gap.source) == 0)
                return LoadText(gap.id);
        return QString();
    }
};

QPointer<QTranslator>& InstalledGaps() {
    static QPointer<QTranslator> translator;
    return translator;
}

} // namespace

bool ApplyQtOwnTexts(quint16 language) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return false;
    QPointer<QTranslator>& installed = Installed();
    for (QPointer<QTranslator>* one : {&installed, &InstalledGaps()}) {
        if (*one) {
            QCoreApplication::removeTranslator(*one);
            delete one->data();
        }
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
    // Installed last, asked first: it answers only what Qt's translation lacks.
    auto* gaps = new TQtGapTexts(app);
    QCoreApplication::installTranslator(gaps);
    InstalledGaps() = gaps;
    return true;
}
