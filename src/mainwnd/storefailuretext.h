#pragma once

// The store file's messages, worded for the user from the string table: the reason of a
// failed load or save, what a save did besides replacing the store, and what the user can
// do about a store that cannot be saved or loaded.

#include <QString>
#include <string>

class CPasswordFile;
struct CStoreFailure;

// One reason (or, for a store with too many groups, the reason and what the user can do
// about it on a second line). The system's error text and the byte offset are kept as
// they are.
QString StoreFailureText(const CStoreFailure& failure);

// A path as one word of a shell command: as it is when it needs no quoting, otherwise in
// single quotes.
QString ShellWord(const std::string& strPath);

// What the last save did besides replacing the store (another writer's version kept, the
// previous store not kept, the store replaced but perhaps not yet on disk, a recovery copy
// written instead), one paragraph each; empty when there is nothing to tell.
QString StoreSaveNotes(const CPasswordFile& file);

// Why the store just loaded cannot be saved, and where the exit's save goes then; empty
// when it can be saved.
QString UnsavableStoreText(const CPasswordFile& file);

// For a store that could not be read because it is damaged: its backup and the commands
// that put it back; empty when there is no backup or the damage is not the store's.
QString RestoreBackupText(const CPasswordFile& file);
