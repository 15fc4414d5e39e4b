#pragma once
// One link to a device, serial or USB: it opens itself and says why it could not, closes,
// writes a frame, hands every complete received line on, and tells when it was lost and why.
// The exchange writes to the connection's link; the dispatcher gets the lines of every link.

#include <QByteArray>
#include <QObject>
#include <QString>

class Link : public QObject {
    Q_OBJECT
public:
    // How an open ended: opened, or why not.
    enum class OpenResult {
        Opened,
        NotFound,     // no such device
        NotSerial,    // something else: a folder, a file, a pipe, a device that is no terminal
        Busy,         // another program (or another link in this one) holds it
        NoPermission, // the user lacks the rights to the device
        AlreadyOpen,  // this link holds the device open already
        Other,        // the system refused it for another reason
    };
    // A short text for the operator, from the string table; empty for Opened.
    static QString OpenResultText(OpenResult result);

    using QObject::QObject;

    // Opens the named device for this link alone, ready for the first request.
    virtual OpenResult Open(const QString& name) = 0;
    virtual bool IsOpen() const = 0;
    // Writes the bytes of one frame (line end included); false when nothing could be written.
    virtual bool Write(const QByteArray& bytes) = 0;
    virtual void Close() = 0;

signals:
    void LineReceived(const QString& line);
    // The device went away under the open link; the reason in words (may be empty).
    void Lost(const QString& reason);
};
