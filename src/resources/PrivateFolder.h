#pragma once
// Folders of the user's own records (request numbers, settings backups): private to the user
// whatever the umask says, since backups hold phone numbers and a unit's whole set-up.

#include <QString>

// Makes the folder and each missing parent, every one made here readable by its owner alone
// (0700); the folder itself, when it was there already and others may enter it, is narrowed
// to its owner too. Parents that were there are left as they are. False when the result is
// not a folder the owner can write.
bool MakePrivateFolder(const QString& path);

// The same for a folder the user named (a history file's): the parts that are missing are made
// private as above, but what was there, the folder itself included, is used as it is.
bool MakeMissingFolders(const QString& path);
