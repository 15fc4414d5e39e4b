#include "config/SettingsFile.h"

#include "protocol/Dispatcher.h"
#include "protocol/Frame.h"

QList<int> ApplySettingsLines(Dispatcher& dispatcher, const QStringList& lines) {
    QList<int> skipped;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = TrimControls(lines.at(i));
        const qsizetype comment = line.indexOf(QStringLiteral("//"));
        if (comment >= 0)
            line.truncate(comment);
        if (!line.isEmpty() && !dispatcher.ParseMessage(line, false))
            skipped.append(int(i + 1));
    }
    return skipped;
}
