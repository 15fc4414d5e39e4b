#pragma once
// The settings file: the upload messages of every setting, one per line, without trailers.
// Loading feeds each line to the parser as if the device had sent it, so the handlers of the
// settings fill the controls exactly as replies do.

#include <QStringList>

class Dispatcher;

// For each line: blanks and control characters cut at both ends, everything from the first
// "//" on removed, what is left parsed without the checksum test. Lines that are not messages
// or that a handler refuses are skipped; the others still apply.
void ApplySettingsLines(Dispatcher& dispatcher, const QStringList& lines);
