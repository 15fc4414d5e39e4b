#pragma once
// The messages the core has for the operator while it works: a device's error report, an
// operation's success text, a file that could not be read, the final box of an update. The
// core only tells; each front end shows them in its own way (a box, a line on standard error).
// Nothing here waits for an answer: questions are settled before an operation starts.

#include <QObject>
#include <QString>

enum class NoticeKind {
    Information,
    Warning,
    Error,
    // An error the device reports (command 5). Reports may come in bursts: a front end that
    // shows boxes must not stack one per report.
    DeviceError,
    // Shown without holding up the caller: the link keeps being serviced meanwhile.
    InformationNonBlocking,
    ErrorNonBlocking,
};

class Notices : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void Tell(NoticeKind kind, const QString& text) { emit Notice(kind, text); }

signals:
    void Notice(NoticeKind kind, const QString& text);
};
