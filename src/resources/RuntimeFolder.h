#pragma once
// A private runtime folder for sessions that lack XDG_RUNTIME_DIR (su, ssh, cron, containers).
// Qt falls back to one of its own there but prints a warning on every start; the programs set
// one up before Qt is created, so the normal case starts quietly.

#include <QString>

// When XDG_RUNTIME_DIR is unset or empty: makes (or reuses) the folder below the temporary
// folder and sets the variable to it. Call at the top of main(), before the application object.
void EnsureRuntimeFolder();

// <base>/runtime-<uid>, created with mode 0700, or reused when it is a folder of this user
// (its mode put back to 0700). When that name is taken by someone else or by a file, a fresh
// <base>/runtime-<uid>-XXXXXX instead. Empty when nothing could be made.
QString MakePrivateRuntimeFolder(const QString& base);
