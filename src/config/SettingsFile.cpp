#include "config/SettingsFile.h"

#include "protocol/Dispatcher.h"
#include "protocol/Frame.h"

void ApplySettingsLines(Dispatcher& dispatcher, const QStringList& lines) {
    for (const QString& raw : lines) {
        QString line = TrimControls(raw);
        const qsizetype comment = line.indexOf(QStringLiteral("//"));
        if (comment >= 0)
            line.truncate(comment);
        if (!line.isEmpty())
            dispatcher.ParseMessage(line, false);
    }
}
