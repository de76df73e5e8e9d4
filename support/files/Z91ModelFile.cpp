#include "support/files/Z91ModelFile.h"

#include <cstdio>
#include <cstring>

#include "abi/HostMeanings.h"
#include "framework/ServiceTable.h"
#include "platform/TickCount.h"
#include "platform/WinFile.h"
#include "support/files/Z91File.h"
#include "support/presentation/Z91Language.h"

using namespace platform;

namespace {

// Folder part of a path, up to and including its last separator.
std::size_t FolderLength(const char* path) {
    const char* slash = std::strrchr(path, '/');
    const char* backslash = std::strrchr(path, '\\');
    if (backslash != nullptr && (slash == nullptr || backslash > slash)) slash = backslash;
    return slash == nullptr ? 0 : static_cast<std::size_t>(slash - path) + 1;
}

// Takes over a host text.
void Adopt(Z91_String* target, char* text) {
    Z91_String owned;
    owned.text = text;
    target->Swap(owned);
}

bool HasModelExtension(const char* path) {
    const std::size_t length = std::strlen(path);
    const std::size_t folder = FolderLength(path);
    if (length < folder + 5) return false;  // a name before the extension
    const char* extension = path + length - 4;
    return extension[0] == '.' && (extension[1] | 0x20) == 'm' && (extension[2] | 0x20) == 'd' &&
           (extension[3] | 0x20) == 'l';
}

// A model file the plug-in may read, replace and back up: not a folder, a link or a device.
bool IsAcceptableModelPath(const char* path) {
    if (*path == '\0' || !HasModelExtension(path)) return false;
    WIN32_FIND_DATAA data;
    const HANDLE search = FindFirstFileA(path, &data);
    if (search == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
    FindClose(search);
    return (data.dwFileAttributes &
            (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) == 0;
}

// Creates a fresh file beside full (never an existing one, never through a link) and returns its
// host-allocated name, or null.
char* CreateTemporaryBeside(const char* full, Z91_File* file) {
    static uint32_t counter = 0;
    const std::size_t length = std::strlen(full) + 32;
    if (length > static_cast<std::size_t>(INT32_MAX)) return nullptr;
    auto* name = static_cast<char*>(KIV(kivAllocate)(static_cast<int32_t>(length)));
    if (name == nullptr) return nullptr;
    for (int attempt = 0; attempt < 64; ++attempt) {
        const uint32_t tag = (GetTickCount() << 12) ^ ++counter;
        std::snprintf(name, length, "%s.%08x.tmp", full, tag);
        if (file->OpenNew(name) != 0) return name;
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
    }
    KIV(kivFree)(name);
    return nullptr;
}

}  // namespace

int32_t Z91_ReadTextFile(const char* path, Z91_String* text) {
    Z91_File file;
    Adopt(text, file.ReadWhole(path, nullptr, 1));
    return text->text != nullptr && text->text[0] != '\0' ? 1 : 0;
}

int32_t Z91_FileExists(const char* path) {
    if (path == nullptr || *path == '\0') return 0;
    WIN32_FIND_DATAA data;
    const HANDLE search = FindFirstFileA(path, &data);
    if (search == INVALID_HANDLE_VALUE) return 0;
    FindClose(search);
    return 1;
}

int32_t Z91_BackupFileName(const char* path, Z91_String* backup) {
    backup->Assign(nullptr);
    if (path == nullptr || *path == '\0') return 0;
    char* name = KIV(kivTransformFileName)(path, 4, ".res", 0);
    if (name == nullptr) return 0;
    // A backup at the file's own name, or in another folder, would not be a backup of it.
    const std::size_t folder = FolderLength(path);
    if (std::strcmp(name, path) == 0 || FolderLength(name) != folder || std::strncmp(name, path, folder) != 0) {
        KIV(kivFree)(name);
        return 0;
    }
    Adopt(backup, name);
    return 1;
}

int32_t Z91_ReplaceFile(const char* path, const char* data, uint32_t n, int32_t replace) {
    char* full = KIV(kivGetFullFilePath)(path, nullptr, 0);
    if (full == nullptr) return 0;
    Z91_File file;
    char* temporary = CreateTemporaryBeside(full, &file);
    int32_t result = 0;
    if (temporary != nullptr) {
        const bool written = (n == 0 || file.WriteAll(data, n) != 0) && file.Flush() != 0;
        file.Close();
        const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace != 0 ? MOVEFILE_REPLACE_EXISTING : 0);
        result = written && MoveFileExA(temporary, full, flags) ? 1 : 0;
        if (result == 0) DeleteFileA(temporary);
        KIV(kivFree)(temporary);
    }
    KIV(kivFree)(full);
    return result;
}

int32_t Z91_MakeBackup(const char* path) {
    if (Z91_FileExists(path) == 0) return 1;
    Z91_String backup;
    // Without a name the host keeps no backup of this file: the write goes ahead without one.
    if (Z91_BackupFileName(path, &backup) == 0) return 1;
    if (Z91_FileExists(backup.text) != 0) return 1;
    // A copy, not a rename: the model file stays in place until its new content is complete.
    Z91_File file;
    uint32_t size = 0;
    char* content = file.ReadWhole(path, &size, 1);
    if (content == nullptr) return 0;
    Z91_ReplaceFile(backup.text, content, size, 0);
    KIV(kivFree)(content);
    // Another writer may have made the first backup meanwhile; it is kept either way.
    if (Z91_FileExists(backup.text) == 0) return 0;
    KIV(kivTMPRememberFileName)(-1, backup.text);
    return 1;
}

namespace {

// The write of a file whose backup could not be copied (it cannot be read, or the copy cannot be
// written): the file itself becomes the backup, and the new content is written in its place. When
// the write fails the file goes back to its name; should even that fail, the backup holds the whole
// old text and stays out of the host's list of temporary files, which would clear it away.
int32_t WriteAfterMovingToBackup(const char* path, const char* data, uint32_t n) {
    Z91_String backup;
    if (Z91_BackupFileName(path, &backup) == 0 || MoveFileA(path, backup.text) == 0) return 0;
    if (Z91_ReplaceFile(path, data, n, 0) != 0) {
        KIV(kivTMPRememberFileName)(-1, backup.text);
        return 1;
    }
    MoveFileA(backup.text, path);
    return 0;
}

}  // namespace

void Z91_DropBackup(const char* path) {
    // Without the model file the backup is the only complete text left: it stays.
    if (Z91_FileExists(path) == 0) return;
    Z91_String backup;
    if (Z91_BackupFileName(path, &backup) == 0 || Z91_FileExists(backup.text) == 0) return;
    // A backup that cannot be deleted stays in the host's list of temporary files, so that the
    // host still clears it away; the commit itself has happened.
    if (DeleteFileA(backup.text) != 0) KIV(kivTMPForgetFileName)(-1, backup.text);
}

void Z91_RestoreBackup(const char* path) {
    Z91_String backup;
    if (Z91_BackupFileName(path, &backup) == 0 || Z91_FileExists(backup.text) == 0) return;
    // The backup holds the file's old content byte for byte; renaming it over the file restores it
    // in one step, whatever the file holds now or whether it exists.
    if (MoveFileExA(backup.text, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0)
        Z91_LocalizedMessageBox(Z91_Messages::ModelWriteError, nullptr, MESSAGE_BOX_ERROR);
}

int32_t Z91_WriteModelFile(const char* path, const char* text, int32_t backupFirst) {
    if (text == nullptr || *text == '\0' || path == nullptr || *path == '\0') return 0;
    const std::size_t length = std::strlen(text);
    if (length > UINT32_MAX) return 0;
    const auto n = static_cast<uint32_t>(length);
    if (backupFirst != 0 && Z91_MakeBackup(path) == 0) return WriteAfterMovingToBackup(path, text, n);
    return Z91_ReplaceFile(path, text, n, 1);
}

int32_t Z91_GetModelFilePath(KivHandle block, Z91_String* path) {
    path->Assign(nullptr);
    if (block == 0) return 0;
    const BlockModelData* record = KIV(kivcompGetBlockModelData)(block);
    if (record == nullptr) return 0;
    char* full = KIV(kivGetFullFilePath)(record->modelFileName, nullptr, 0);
    if (full == nullptr || !IsAcceptableModelPath(full)) {
        KIV(kivFree)(full);
        return 0;
    }
    Adopt(path, full);
    return 1;
}

int32_t Z91_ReadModelText(KivHandle block, Z91_String* text) {
    Z91_String path;
    if (Z91_GetModelFilePath(block, &path) == 0) return 0;
    return Z91_ReadTextFile(path.text, text);
}

int32_t Z91_WriteModelText(KivHandle block, const char* text, int32_t backupFirst) {
    if (text == nullptr || *text == '\0') return 0;
    Z91_String path;
    if (Z91_GetModelFilePath(block, &path) == 0) return 0;
    return Z91_WriteModelFile(path.text, text, backupFirst);
}

int32_t Z91_WriteModelTextString(KivHandle block, const Z91_String* text, int32_t backupFirst) {
    return Z91_WriteModelText(block, text->Text(), backupFirst);
}

void Z91_DropModelBackup(KivHandle block) {
    Z91_String path;
    if (Z91_GetModelFilePath(block, &path) != 0) Z91_DropBackup(path.text);
}

void Z91_RestoreModelBackup(KivHandle block) {
    Z91_String path;
    if (Z91_GetModelFilePath(block, &path) != 0) Z91_RestoreBackup(path.text);
}

void Z91_RebuildModel(KivHandle block, int32_t flag) {
    const BlockModelData* record = KIV(kivcompGetBlockModelData)(block);
    if (record == nullptr) return;
    const ModelModuleData* module = KIV(kivcompGetModelModuleData)(record->moduleId);
    if (module == nullptr) return;
    Z91_String command;
    command.Assign(module->firstText);
    KIV(kivAddToDynStr)(&command.text, "\n", 1);
    KIV(kivAddToDynStr)(&command.text, module->secondText, 1);
    KIV(kivExecuteCommand)(9, flag != 0 ? 1 : 0, command.Text(), record->modelFileName);
}
