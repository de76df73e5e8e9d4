// Output files that appear under their names only when a run has succeeded: until Commit() they
// are temporary files beside their targets, and they are removed if the run fails.
#pragma once

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace host {

// Writing or renaming an output file failed; the message names the file.
class OutputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class PendingFiles {
public:
    PendingFiles() = default;
    PendingFiles(const PendingFiles&) = delete;
    PendingFiles& operator=(const PendingFiles&) = delete;
    ~PendingFiles();

    // Starts a temporary file for target; the answer identifies it in Write.
    std::size_t Open(const std::filesystem::path& target);
    void Write(std::size_t file, std::string_view text);
    // A file written in one go (closed at once, so many of them hold no descriptors).
    void WriteWhole(const std::filesystem::path& target, std::string_view text);
    // Closes every file and renames each onto its target. Throws OutputError.
    void Commit();

private:
    struct Entry {
        std::filesystem::path target;
        std::filesystem::path temporary;
        std::FILE* stream = nullptr;
    };
    void Close(Entry& entry);
    std::vector<Entry> entries_;
    bool committed_ = false;
};

}  // namespace host
