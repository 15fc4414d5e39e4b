#pragma once
// The scripted USB device behind the fake hidapi functions: queued input reports, recorded
// output reports, read errors, plugging and unplugging, and a byte sink for a device
// simulator. One device, one thread; Reset() between tests.

#include <QByteArray>
#include <QList>

#include <functional>
#include <string>

namespace FakeHid {

constexpr int DataBytes = 64;

void Reset(); // unplugged, empty queues, hid_init succeeds

void SetInitResult(int result); // what hid_init returns
void SetIds(unsigned short vendorId, unsigned short productId);
void Plug();
void Unplug(); // an open handle now fails every read and write; input is dropped
bool Plugged();
// The device is attached but hid_open is refused (as without access rights).
void SetAccessDenied(bool denied);
// The device is attached, this user may open its node, but hid_open is refused: another
// program holds it.
void SetHeldElsewhere(bool held);
bool IsOpen(); // a handle is open
// The device's node as enumerated: a file of this process's own, so that a lock taken on it
// reaches no other test program.
const char* NodePath();

// One input report: up to 64 data bytes, zero-padded.
void QueueReport(const QByteArray& data);
// One read's bytes exactly as given (at most a whole report): short or over-long reads.
void QueueRawReport(const QByteArray& data);
// A line as a device sends it: 64-byte reports, zero-padded; a line filling its last report
// exactly is followed by an all-zero report so that it ends.
void QueueLine(const QByteArray& line);
// Bytes as they come from a simulator: cut at LF into lines, each queued as above.
void QueueStream(const QByteArray& bytes);
int PendingReports();

// The next n reads fail with -1 (the handle stays open).
void FailNextReads(int n);

// Every report written, as passed to hid_write (report id first).
QList<QByteArray> WrittenReports();
void ClearWrittenReports();
// Receives the data bytes of every report written (report id and zero padding removed).
void SetOutputSink(std::function<void(const QByteArray& data)> sink);

int OpenCalls(); // hid_open and hid_open_path calls since Reset

// The scripted device's serial number as enumerated (none by default).
void SetSerialNumber(const std::wstring& serial);
// Another attached unit: enumerated after the scripted one (when plugged) with this node and
// serial number, never opened (hid_open_path refuses it).
void AddListedUnit(const std::string& path, const std::wstring& serial);

} // namespace FakeHid
