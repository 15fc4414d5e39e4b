#pragma once
// The firmware side of a simulated device: the update start 63 (and its all-zero form, which
// restarts the device into its loader), the chunk requests 66 it sends, the chunks 65 it checks
// and un-scrambles with the firmware key, the check of the whole image against the announced
// size and checksum, and the cancel 67. Settings and observations are plain fields so tests can
// script and inspect them.

#include "firmware/FirmwareKey.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVector>

class SimFirmware {
public:
    SimFirmware();

    // Settings.
    FirmwareKey Key = FirmwareKey::BuiltIn();
    // Chunk numbers to ask for first, in this order (repeats, 0, negative and out-of-range
    // numbers included); then the lowest chunk still missing.
    QList<int> RequestOrder;
    // Cancel (67) when this chunk arrives, before acknowledging it; 0 = never. One shot.
    int CancelAtChunk = 0;
    // The acknowledgement of the chunk that completes the image is lost, and so are those of
    // its resends until the next update starts: the tool cannot tell from the link alone that
    // the image arrived.
    bool DropLastAck = false;
    // Where a complete, checked image is written; empty = nowhere.
    QString ImageOutputPath;
    int GoneAfterMs = 100;      // acknowledgement of the restart request until the device goes
    int LoaderRestartMs = 300;  // ... until it is back as its loader
    int RequestRepeatMs = 3000; // no chunk for this long: ask again
    int RequestRepeats = 5;     // ... this many times, then give up
    // The chunk request of this number (counted from 1 in each update) is lost on the way:
    // it goes out with a wrong checksum, and the device asks again after RequestRepeatMs.
    // 0 = none.
    int LoseRequest = 0;

    // What happened.
    bool Active = false; // an announced image is being received
    int AnnouncedVersion = 0;
    int ChunkCount = 0;
    int ChunkSize = 0;
    int ImageSize = 0;
    quint16 Checksum = 0;
    QList<int> Requested;     // chunk numbers asked for, in order
    QList<int> ChunksArrived; // chunk numbers received, in order
    int RequestAcks = 0;      // the tool's acknowledgements of the requests
    int LoaderRestarts = 0;
    int Cancels = 0;
    QStringList Problems;      // why a chunk or the image was refused
    QByteArray InstalledImage; // the last image received whole and checked

private:
    friend class DeviceSimulator;
    QByteArray m_received;
    QVector<bool> m_got;
    int m_scriptIndex = 0;
    int m_requestsSent = 0; // in this update
    quint16 m_lastRequestSeq = 0;
    int m_repeatsLeft = 0;
    bool m_swallowChunkAcks = false; // DropLastAck after the last chunk
    QTimer m_repeat;
};
