// What the commands print: the lines that plug-ins' messages, hints and icons become, what
// `blockhost check` reports of a plug-in, and an error of any kind as one escaped message.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>

#include "blockhost/CheckCommand.h"
#include "blockhost/CommandErrors.h"
#include "blockhost/MessageSink.h"
#include "host/FileError.h"
#include "host/Host.h"
#include "host/Ledger.h"
#include "tests/HostFixture.h"
#include "tests/plugins/ProbeState.h"

namespace {

namespace fs = std::filesystem;

class CommandOutputTest : public HostFixture {};

TEST_F(CommandOutputTest, EachLineNamesTheBlockThatShowedIt) {
    host::Host& host = host::Host::Instance();
    host::PluginLibrary& plugin = host.LoadPlugin(fs::path(KIV_PLUGIN_DIR) / "probenewer.so");
    const KivHandle a = host.CreateBlock(plugin, "a").handle;
    const KivHandle b = host.CreateBlock(plugin, "b").handle;
    std::ostringstream out;
    blockhost::MessageSink sink(out);
    // A box that names its block comes from that block, even while another block's event runs.
    sink.Show(host::MessageBoxRecord{a, "own", "", 0, b});
    sink.Show(host::MessageBoxRecord{0, "event's", "", 0, b});
    sink.Show(host::MessageBoxRecord{0, "nobody's", "", 0, 0});
    sink.Show(host::HintRecord{a, "\xCF\xF0\xE8 \x1B[2J\nnext\x7F"});
    sink.Show(host::HintRecord{0, "plain"});
    sink.Show(host::IconRecord{b, 16, 8, 27});
    EXPECT_EQ(out.str(),
              "message from a: own\n"
              "message from b: event's\n"
              "message: nobody's\n"
              "hint from a: При \\x1B[2J\\x0Anext\\x7F\n"
              "hint: plain\n"
              "icon from b: standard icon 27 at (16, 8)\n");
}

// A stream that runs `hook` when the first text reaches it: as the check's block shows its message
// during its calculation, the hook takes host memory or gives some back on the block's behalf.
class HookedText : public std::stringbuf {
public:
    explicit HookedText(std::function<void()> hook) : hook_(std::move(hook)) {}

protected:
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        Fire();
        return std::stringbuf::xsputn(text, count);
    }
    int_type overflow(int_type c) override {
        Fire();
        return std::stringbuf::overflow(c);
    }

private:
    void Fire() {
        if (hook_) std::exchange(hook_, nullptr)();
    }
    std::function<void()> hook_;
};

TEST_F(CommandOutputTest, CheckRunsOneStepAndCountsTheHostMemoryABlockLeavesHeld) {
    host::MemoryLedger& ledger = host::MemoryLedger::Instance();
    void* before = ledger.Allocate(8);
    void* during = nullptr;
    struct Case {
        const char* name;
        std::function<void()> hook;
        int status;
        const char* held;
    };
    const Case cases[] = {
        {"gives back what it took", nullptr, blockhost::RunSucceeded, "host memory still held: 0\n"},
        {"keeps what it took", [&] { during = ledger.Allocate(8); }, blockhost::RunFailed,
         "host memory still held: 1\n"},
        // Memory taken before the block was made and let go by it is no leak, and no huge count.
        {"lets go of more than it took",
         [&] {
             ledger.Free(before);
             before = nullptr;
         },
         blockhost::RunSucceeded, "host memory still held: 0\n"},
    };
    // The calculator probe's calculation sets its hint and shows a message box.
    *host::Host::Instance().RegisterGlobalInt(QueueCommandName) = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HookedText text(c.hook);
        std::ostream err(&text);
        std::ostringstream out;
        EXPECT_EQ(blockhost::RunCheck({fs::path(KIV_PLUGIN_DIR) / "probecalc.so"}, out, err), c.status);
        EXPECT_TRUE(out.str().ends_with("one calculation step done\n  block cleaned up; " + std::string(c.held)))
            << out.str();
        EXPECT_EQ(text.str().rfind("hint from probecalc#check: probe hint\nmessage from probecalc#check: language", 0),
                  0u)
            << text.str();
        EXPECT_EQ(host::Host::Instance().FindBlock("probecalc#check"), nullptr);
        ledger.Free(during);
        during = nullptr;
    }
    *host::Host::Instance().RegisterGlobalInt(QueueCommandName) = 0;
    ledger.Free(before);
}

// Whoever built the text, a path or a system's message may hold control characters.
TEST_F(CommandOutputTest, EveryErrorIsShownEscaped) {
    struct Case {
        const char* name;
        std::function<int()> body;
        int status;
        std::string message;
    };
    const Case cases[] = {
        {"diagram", []() -> int { throw host::FileError("d\n.toml", 3, "value \"\x1B[2J\""); }, blockhost::RunRefused,
         "d\\x0A.toml:3: value \"\\x1B[2J\"\n"},
        {"refusal", []() -> int { throw blockhost::RunRefusal("out\x07.csv is both"); }, blockhost::RunRefused,
         "blockhost: out\\x07.csv is both\n"},
        {"anything else", []() -> int { throw std::runtime_error("cannot remove a\nb"); }, blockhost::RunFailed,
         "blockhost: cannot remove a\\x0Ab\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ostringstream err;
        EXPECT_EQ(blockhost::ReportErrors(err, c.body), c.status);
        EXPECT_EQ(err.str(), c.message);
    }
}

}  // namespace
