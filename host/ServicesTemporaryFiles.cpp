// The list of temporary files plug-ins register, and the deletion of a run's files when it ends.
#include "host/ServicesTemporaryFiles.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "abi/HostServices.h"
#include "host/CallLog.h"
#include "platform/FileNotes.h"

using host::RecordCall;

namespace host {

namespace {

// A regular file as sure as the file system lets it be told from a later one. Device and inode
// are not: a file system hands a freed inode number to the next file made, often at once. The
// inode's generation (where the file system keeps one) and its birth time are the file's own; the
// change time and size tell it, as it was seen, from anything done to it since, which on a file
// system with neither is all that tells a reused inode (the times' clock ticks coarsely there).
struct SureIdentity {
    FileIdentity file;
    std::optional<std::uint32_t> generation;
    std::optional<std::pair<std::int64_t, std::uint32_t>> birth;
    std::pair<std::int64_t, std::uint32_t> change;
    std::uint64_t size = 0;
};

// The same file, whatever was done to it since.
bool SameFile(const SureIdentity& a, const SureIdentity& b) {
    return a.file == b.file && (!a.generation || !b.generation || *a.generation == *b.generation) &&
           (!a.birth || !b.birth || *a.birth == *b.birth);
}

// The same file, left as it was.
bool Unchanged(const SureIdentity& a, const SureIdentity& b) {
    return SameFile(a, b) && a.change == b.change && a.size == b.size;
}

// The regular file open at fd, or, for fd < 0, at path (a symbolic link is no regular file).
std::optional<SureIdentity> SureIdentityOf(int fd, const char* path) {
    SureIdentity identity;
    struct statx info {};
    constexpr unsigned needed = STATX_TYPE | STATX_INO | STATX_CTIME | STATX_SIZE;
    const int status = fd >= 0 ? ::statx(fd, "", AT_EMPTY_PATH, needed | STATX_BTIME, &info)
                               : ::statx(AT_FDCWD, path, AT_SYMLINK_NOFOLLOW, needed | STATX_BTIME, &info);
    if (status == 0) {
        if ((info.stx_mask & needed) != needed || !S_ISREG(info.stx_mode)) return std::nullopt;
        identity.file = {static_cast<dev_t>(makedev(info.stx_dev_major, info.stx_dev_minor)),
                         static_cast<ino_t>(info.stx_ino)};
        if ((info.stx_mask & STATX_BTIME) != 0) identity.birth = {{info.stx_btime.tv_sec, info.stx_btime.tv_nsec}};
        identity.change = {info.stx_ctime.tv_sec, info.stx_ctime.tv_nsec};
        identity.size = info.stx_size;
    } else {
        // A system without statx: no birth time.
        struct stat plain {};
        if (errno != ENOSYS || (fd >= 0 ? ::fstat(fd, &plain) : ::lstat(path, &plain)) != 0 || !S_ISREG(plain.st_mode))
            return std::nullopt;
        identity.file = {plain.st_dev, plain.st_ino};
        identity.change = {plain.st_ctim.tv_sec, static_cast<std::uint32_t>(plain.st_ctim.tv_nsec)};
        identity.size = static_cast<std::uint64_t>(plain.st_size);
    }
    // The generation is asked of an open file; a path is opened without following a link or
    // waiting on a pipe put there meanwhile, and must still be the file just seen.
    const int open = fd >= 0 ? fd : ::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (open >= 0) {
        struct stat same {};
        int generation = 0;
        if (::fstat(open, &same) == 0 && same.st_dev == identity.file.device && same.st_ino == identity.file.inode &&
            ::ioctl(open, FS_IOC_GETVERSION, &generation) == 0)
            identity.generation = static_cast<std::uint32_t>(generation);
        if (open != fd) ::close(open);
    }
    return identity;
}

// The files the plug-ins made or changed through the platform's file calls, as they left them,
// by device and inode: the latest note of each.
struct Note {
    SureIdentity latest;
    bool made = false;  // a plug-in created it
};

struct Notes {
    std::mutex lock;  // plug-ins may work with files from threads of their own
    std::map<FileIdentity, Note> files;
};

Notes& FileNotes() {
    static Notes* notes = new Notes;  // never destroyed: plug-ins may close files during exit
    return *notes;
}

// What lay at a name when it was registered: a name says nothing about which file it meant, and
// by the end of a run another file (an output put in place, a file renamed there, a file saved
// at a name whose file was removed) may lie at it.
struct Registration {
    std::uint64_t mark = 0;
    bool absent = false;                  // nothing lay there: the file is yet to be made
    std::optional<SureIdentity> regular;  // the regular file that lay there
};

// Each name with its latest request to remember it.
std::map<std::pair<int32_t, std::string>, Registration>& Remembered() {
    static std::map<std::pair<int32_t, std::string>, Registration> names;
    return names;
}

std::uint64_t& LatestMark() {
    static std::uint64_t mark = 0;
    return mark;
}

// Whether the file at `name` is still the one registered: the file that lay there as it was, or as
// a plug-in last left it; for a name that was free, a file a plug-in made, as it left it.
// Something else there when it was registered (a folder, a symbolic link) meant no file the
// plug-in made.
bool StillRegistered(const Registration& registration, const SureIdentity& now) {
    if (registration.regular && Unchanged(*registration.regular, now)) return true;
    if (!registration.regular && !registration.absent) return false;
    Notes& notes = FileNotes();
    const std::lock_guard<std::mutex> guard(notes.lock);
    const auto note = notes.files.find(now.file);
    if (note == notes.files.end() || !Unchanged(note->second.latest, now)) return false;
    return registration.regular ? SameFile(*registration.regular, now) : note->second.made;
}

}  // namespace

bool IsRememberedTemporaryFile(int32_t set, const std::string& name) {
    return Remembered().count({set, name}) != 0;
}

std::size_t RememberedTemporaryFileCount() {
    return Remembered().size();
}

void ForgetTemporaryFiles() {
    Remembered().clear();
    Notes& notes = FileNotes();
    const std::lock_guard<std::mutex> guard(notes.lock);
    notes.files.clear();
}

std::uint64_t TemporaryFilesMark() {
    return LatestMark();
}

void DeleteTemporaryFilesSince(std::uint64_t mark, const KeepTemporaryFile& keep) {
    auto& names = Remembered();
    for (auto entry = names.begin(); entry != names.end();) {
        if (entry->second.mark <= mark) {
            ++entry;
            continue;
        }
        // A name may have come to stand for anything meanwhile: only a regular file goes, never
        // what a symbolic link leads to, a folder or a device.
        const std::string& name = entry->first.second;
        if (const std::optional<SureIdentity> now = SureIdentityOf(-1, name.c_str()))
            if (StillRegistered(entry->second, *now) && !(keep && keep(name, now->file))) ::unlink(name.c_str());
        entry = names.erase(entry);
    }
}

}  // namespace host

extern "C" int32_t kivTMPRememberFileName(int32_t set, const char* name) {
    RecordCall("kivTMPRememberFileName", set, name);
    if (name == nullptr || *name == '\0') return 0;
    host::Registration registration;
    registration.mark = ++host::LatestMark();
    struct stat info {};
    if (::lstat(name, &info) == 0) {
        if (S_ISREG(info.st_mode)) registration.regular = host::SureIdentityOf(-1, name);
    } else {
        registration.absent = errno == ENOENT;
    }
    host::Remembered()[{set, name}] = registration;
    return 1;
}

// Not a host service: the platform's file stand-ins in every plug-in call it (see
// platform/FileNotes.h).
extern "C" void PlatformNoteFile(int fd, const char* path, int made) noexcept {
    if (fd < 0 && path == nullptr) return;
    const std::optional<host::SureIdentity> identity = host::SureIdentityOf(fd, path);
    if (!identity) return;
    host::Notes& notes = host::FileNotes();
    const std::lock_guard<std::mutex> guard(notes.lock);
    try {
        host::Note& note = notes.files[identity->file];
        // Another file at a reused inode number starts afresh.
        if (made != 0 || !host::SameFile(note.latest, *identity)) note.made = made != 0;
        note.latest = *identity;
    } catch (...) {
        // Without memory the file goes unnoted: at worst a temporary file stays.
    }
}

extern "C" int32_t kivTMPForgetFileName(int32_t set, const char* name) {
    RecordCall("kivTMPForgetFileName", set, name);
    if (name == nullptr) return 0;
    return host::Remembered().erase({set, name}) != 0 ? 1 : 0;
}
