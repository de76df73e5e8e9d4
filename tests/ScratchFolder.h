// A fresh, private folder per test, removed afterwards, with helpers to put files in it and read
// them back. Tests never use a fixed name in the shared temporary folder: parallel runs and other
// users of the machine would see, replace or race for it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>

inline std::string ReadText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The folder itself, for a fixture that already derives from another one: hold it as a member.
class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kivtest.XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr)
            path_ = pattern;
        else
            ADD_FAILURE() << "cannot make a scratch folder from " << pattern;
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ~ScratchFolder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }

    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path Write(const std::string& name, const std::string& text) const {
        std::filesystem::path file = path_ / name;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }
    std::string Read(const std::string& name) const { return ReadText(path_ / name); }

private:
    std::filesystem::path path_;
};

// A test with a scratch folder, on top of the fixture Base (HostFixture for a test of the host).
template <class Base = ::testing::Test>
class ScratchFolderTestOf : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        scratch_.emplace();
        folder_ = scratch_->Path();
        ASSERT_FALSE(folder_.empty());
    }
    void TearDown() override {
        scratch_.reset();
        Base::TearDown();
    }

    std::filesystem::path Write(const std::string& name, const std::string& text) {
        return scratch_->Write(name, text);
    }
    std::string Read(const std::string& name) const { return scratch_->Read(name); }

    std::filesystem::path folder_;

private:
    std::optional<ScratchFolder> scratch_;
};

using ScratchFolderTest = ScratchFolderTestOf<>;
