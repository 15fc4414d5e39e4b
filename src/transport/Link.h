#pragma once
// One link to a device, serial or USB: it opens and closes, writes a frame, hands every
// complete received line on, and tells when it was lost and why. The exchange writes to the
// connection's link; the dispatcher gets the lines of every link.

#include <QByteArray>
#include <QObject>
#include <QString>

class Link : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool IsOpen() const = 0;
    // Writes the bytes of one frame (line end included); false when nothing could be written.
    virtual bool WriteLine(const QByteArray& bytes) = 0;
    virtual void CloseLink() = 0;

signals:
    void LineReceived(const QString& line);
    // The device went away under the open link; the reason in words (may be empty).
    void Lost(const QString& reason);
};
