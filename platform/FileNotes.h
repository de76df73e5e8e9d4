// How the host learns which files the plug-ins made: the executable that hosts them exports a
// function by the name FileNotesExport, and the file stand-ins (platform/WinFile.h) in every module
// call it when they create a file, close one they may have written, or rename one. A module whose
// process exports none notes nothing.
#pragma once

namespace platform {

inline constexpr char FileNotesExport[] = "PlatformNoteFile";
// The file is the open descriptor fd, or, when fd < 0, what lies at path (never followed through a
// symbolic link); made is 1 when the call created it, 0 when it changed or renamed it.
using FileNoter = void (*)(int fd, const char* path, int made);

}  // namespace platform
