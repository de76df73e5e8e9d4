// Text files and the block model file: reading whole texts, the ".res" backup kept from before the
// first change, and writes that replace a file in one piece. Paths are full paths.
#pragma once

#include <cstdint>

#include "abi/BlockAbi.h"
#include "support/strings/Z91String.h"

// 1 when the file was read and is non-empty; the text receives the whole file either way (an
// empty text for a file that could not be read).
int32_t Z91_ReadTextFile(const char* path, Z91_String* text);
// 1 when an entry of exactly that name exists.
int32_t Z91_FileExists(const char* path);
// 1 when the host names a backup for the path: a different name in the same folder.
int32_t Z91_BackupFileName(const char* path, Z91_String* backup);

// Keeps a copy of the file as it is now, unless a backup exists already: the first backup is never
// replaced. 1 when the file may be changed as it is (the backup exists, there is no file to back
// up, or the host names no backup for it); 0 when a backup was needed and could not be copied.
int32_t Z91_MakeBackup(const char* path);
// Deletes the backup, as long as the file itself exists (otherwise the backup is the only complete
// text). A backup that cannot be deleted stays in the host's list of temporary files; nothing is
// shown.
void Z91_DropBackup(const char* path);
// Puts the backup in place of the file in one step (the file may be missing); the backup name
// stays in the host's list of temporary files. When that fails, file and backup are as they were
// and the failure is reported through the host.
void Z91_RestoreBackup(const char* path);

// Writes n bytes to a new file in the path's folder, flushes it and renames it onto the path, so
// that the path holds either its old content or all of the new one. With replace 0 an existing
// file at the path is kept and the result is 0.
int32_t Z91_ReplaceFile(const char* path, const char* data, uint32_t n, int32_t replace);
// The model text into the model file, after the backup when backupFirst is set. An empty or null
// text is refused (0, nothing touched): it would wipe the model. When the backup cannot be copied,
// the file itself is renamed to the backup and the text written in its place (put back when the
// write fails); 0 with nothing changed when not even that can be done.
int32_t Z91_WriteModelFile(const char* path, const char* text, int32_t backupFirst);

// The block's model file as a full path, which the path receives (emptied first). 1 only for a
// name the host gives that expands to a ".mdl" name which is not a folder, a link or a device
// (it may not exist yet): the name comes from outside the plug-in.
int32_t Z91_GetModelFilePath(KivHandle block, Z91_String* path);
// 1 when the model file was read and is non-empty. Without a model file path the text is left as
// it was; otherwise it receives the whole file.
int32_t Z91_ReadModelText(KivHandle block, Z91_String* text);
// Z91_WriteModelFile on the block's model file.
int32_t Z91_WriteModelText(KivHandle block, const char* text, int32_t backupFirst);
int32_t Z91_WriteModelTextString(KivHandle block, const Z91_String* text, int32_t backupFirst);
void Z91_DropModelBackup(KivHandle block);
void Z91_RestoreModelBackup(KivHandle block);
// Asks the host to rebuild the block's model from its model file; nothing without the block's
// model record or its module. Call it only after the model file was written.
void Z91_RebuildModel(KivHandle block, int32_t flag);
