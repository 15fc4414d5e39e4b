#include "ui/FolderOpener.h"

#include <QProcess>

void TFolderOpener::Open(const QString& folder) {
    auto* opener = new QProcess(this);
    opener->setProgram(Program);
    opener->setArguments({folder});
    // Its words about a missing file manager go to the operator as a box, not to a terminal
    // nobody reads.
    opener->setStandardOutputFile(QProcess::nullDevice());
    opener->setStandardErrorFile(QProcess::nullDevice());
    connect(opener, &QProcess::errorOccurred, this,
            [this, opener, folder](QProcess::ProcessError e) {
                if (e != QProcess::FailedToStart)
                    return;
                emit NotOpened(folder);
                opener->deleteLater();
            });
    connect(opener, &QProcess::finished, this,
            [this, opener, folder](int code, QProcess::ExitStatus status) {
                if (status != QProcess::NormalExit || code != 0)
                    emit NotOpened(folder);
                opener->deleteLater();
            });
    opener->start();
}
