#pragma once
// What the session tells a front end, as plain fields for tests: the identity fields it shows
// and the connection's signals in the order they came.

#include "firmware/IdentityView.h"
#include "session/DeviceSession.h"

#include <QObject>
#include <QStringList>

class RecordingView : public IdentityView {
public:
    // Identity.
    QString WindowCaption = QStringLiteral("unset"); // "unset": never shown
    QString DevInfo;
    QString SerialNum;
    QString Sim;
    VersionFeatures Features;
    int FeatureUpdates = 0;
    // The connection, as the session's signals leave it.
    QString PortShown;       // the port of the last Connected; Closed clears it
    bool SerialOpen = false; // the serial port's lamp
    QStringList Events;      // "connected PORT", "closed", "lost REASON", "search failed"

    // Shows the session's identity here and follows its connection signals.
    void Watch(DeviceSession& session) {
        session.SetIdentityView(this);
        QObject::connect(&session, &DeviceSession::Connected, &session, [this](const QString& p) {
            PortShown = p;
            Events << QStringLiteral("connected ") + p;
        });
        QObject::connect(&session, &DeviceSession::Closed, &session, [this] {
            PortShown.clear();
            Events << QStringLiteral("closed");
        });
        QObject::connect(&session, &DeviceSession::Lost, &session,
                         [this](const QString& reason) { Events << "lost " + reason; });
        QObject::connect(&session, &DeviceSession::SearchFailed, &session,
                         [this] { Events << QStringLiteral("search failed"); });
        QObject::connect(&session, &DeviceSession::SerialOpenChanged, &session,
                         [this](bool open) { SerialOpen = open; });
    }
    int Count(const QString& event) const { return int(Events.count(event)); }

    void ShowDeviceCaption(const QString& versionText) override { WindowCaption = versionText; }
    void ShowDevInfoCaption(const QString& text) override { DevInfo = text; }
    void ShowSerialNumber(const QString& text) override { SerialNum = text; }
    void ShowSimId(const QString& text) override { Sim = text; }
    void ShowVersionDependentControls(const VersionFeatures& features) override {
        Features = features;
        ++FeatureUpdates;
    }
};
