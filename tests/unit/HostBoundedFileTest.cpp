// A bounded file refuses in its own reads what it holds beyond its limit, also when it grew after
// it was opened, so that no reader counts bytes again.
#include <cstddef>
#include <fstream>
#include <string>

#include "host/FileError.h"
#include "host/PathGuard.h"
#include "tests/ScratchFolder.h"

namespace {

constexpr std::size_t Limit = 100;

// Reads the whole file in pieces of `piece` bytes; true when it was refused as too large.
bool ReadAll(host::BoundedFile& in, std::size_t piece, std::string& read) {
    std::string buffer(piece, '\0');
    try {
        for (std::size_t got; (got = in.Read(buffer.data(), piece)) != 0;) read.append(buffer, 0, got);
    } catch (const host::FileError& error) {
        EXPECT_NE(std::string(error.what()).find("is larger than"), std::string::npos) << error.what();
        return true;
    }
    return false;
}

TEST(BoundedFileTest, ReadsRefuseAFileThatGrewPastTheLimit) {
    struct Case {
        std::size_t atOpening;
        std::size_t afterOpening;  // what it holds when it is read
    };
    const Case cases[] = {{Limit, Limit},     {Limit - 1, Limit}, {Limit - 1, Limit + 1},
                          {Limit, Limit + 1}, {0, Limit + 1},     {10, 5 * Limit}};
    ScratchFolder folder;
    for (const Case& c : cases)
        for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, Limit, 4 * Limit}) {
            SCOPED_TRACE(std::to_string(c.atOpening) + " then " + std::to_string(c.afterOpening) + " bytes, read " +
                         std::to_string(piece) + " at a time");
            const std::filesystem::path file = folder.Write("f", std::string(c.atOpening, 'a'));
            host::BoundedFile in(file, "f", Limit);
            EXPECT_EQ(in.Size(), c.atOpening);
            std::ofstream(file, std::ios::binary | std::ios::app) << std::string(c.afterOpening - c.atOpening, 'b');
            std::string read;
            const bool refused = ReadAll(in, piece, read);
            EXPECT_EQ(refused, c.afterOpening > Limit);
            if (!refused) {
                EXPECT_EQ(read.size(), c.afterOpening);
            }
            EXPECT_LE(read.size(), Limit) << "nothing beyond the limit is handed over";
        }
}

TEST(BoundedFileTest, AFileLargerThanTheLimitIsRefusedWhenOpenedAndWhenReadWhole) {
    ScratchFolder folder;
    for (const std::size_t size : {Limit, Limit + 1}) {
        const std::filesystem::path file = folder.Write("f", std::string(size, 'a'));
        if (size > Limit) {
            EXPECT_THROW(host::BoundedFile(file, "f", Limit), host::FileError);
            EXPECT_THROW(host::ReadFileText(file, "f", Limit), host::FileError);
        } else {
            EXPECT_EQ(host::ReadFileText(file, "f", Limit), std::string(size, 'a'));
        }
    }
}

}  // namespace
