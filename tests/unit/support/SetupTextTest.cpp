// The setup text both calculators save: written through the host's real writers and read back
// through its word reader, for each calculator's table of settings.
#include <climits>
#include <cstring>
#include <iterator>
#include <string>

#include "framework/BlockVariables.h"
#include "host/SavedText.h"
#include "support/files/SetupText.h"
#include "tests/unit/support/HostMemoryTest.h"

namespace {

// The table calculator's settings, at their defaults.
struct TableSettings {
    int32_t tactcount = 1000;
    int32_t noautostart = 0;
    int32_t trParams = 0;
    DynStringVariable trText;
    int32_t startCycles = 20;

    // The entries refer to this object's members, so a read through the table changes the members
    // themselves. It is built afresh for each call, so a copy of the struct never works through
    // the members of another one.
    std::array<SetupSetting, 5> Table() {
        return TableCalcSetupSettings(tactcount, noautostart, trParams, trText, startCycles);
    }
    // The writer hands its words to the host and returns nothing here. The host collects them from
    // BeginSavedText on, and EndSavedText gives back what was collected, so the three calls must
    // keep this order.
    std::string Write() {
        const auto table = Table();
        host::BeginSavedText();
        WriteSetupText(table.data(), table.size());
        return host::EndSavedText();
    }
    // What is left after the setup text.
    std::string Read(const std::string& text) {
        const auto table = Table();
        // The pointer becomes a string on return, so a caller may pass a temporary text and keep
        // the result.
        const char* rest = ReadSetupText(table.data(), table.size(), text.c_str());
        return rest;
    }
};

// The same two calls around a table of two entries. Both names also stand in the table
// calculator's text, which lets one calculator read the other's.
struct SimpleSettings {
    int32_t trParams = 0;
    DynStringVariable trText;

    std::string Write() {
        const auto table = SimpleCalcSetupSettings(trParams, trText);
        host::BeginSavedText();
        WriteSetupText(table.data(), table.size());
        return host::EndSavedText();
    }
    std::string Read(const std::string& text) {
        const auto table = SimpleCalcSetupSettings(trParams, trText);
        return ReadSetupText(table.data(), table.size(), text.c_str());
    }
};

using SetupTextTest = HostMemoryTest;

TEST_F(SetupTextTest, DefaultsAreWrittenInTableOrderAndReadBackIntoANewBlock) {
    TableSettings saved;
    const std::string text = saved.Write();
    // An empty text is still written as a pair of quotes. Without them TR_text would have no value
    // and the following "var" would stand in its place.
    EXPECT_EQ(text,
              "kivbcppsetupparameters begin var tactcount_setup 1000 var noautostart_setup 0 var TR_params 0 var "
              "TR_text \"\" var StartCycles_setup 20 end");
    // Three of the new block's settings start away from their defaults, so finding 1000, 20 and an
    // empty text afterwards shows that the read stored them, the empty text over "old" included.
    TableSettings loaded;
    loaded.tactcount = 5;
    loaded.startCycles = 6;
    loaded.trText.Assign("old");
    // One separator after "end" is taken and no more: the line feed goes, the blank before
    // z91_model stays.
    EXPECT_EQ(loaded.Read(text + "\n z91_model x"), " z91_model x") << "the rest begins after the line end";
    EXPECT_EQ(loaded.tactcount, 1000);
    EXPECT_EQ(loaded.noautostart, 0);
    EXPECT_EQ(loaded.trParams, 0);
    EXPECT_STREQ(loaded.trText.Read(), "");
    EXPECT_EQ(loaded.startCycles, 20);

    SimpleSettings simple;
    EXPECT_EQ(simple.Write(), "kivbcppsetupparameters begin var TR_params 0 var TR_text \"\" end");
}

TEST_F(SetupTextTest, SettingsOfAnyValueRoundTrip) {
    // These are values that a format of words and quotes could break: blanks, line ends, the quote
    // and the escape character themselves, 3 MiB in one word, control bytes and bytes above 0x7f.
    // A NUL cannot be among them, as the text passes through c_str().
    const std::string texts[] = {"plain", "two words", "line\nfeed and \"quotes\" \\ back\r\n",
                                 std::string(3 << 20, 'm'), "\xcf\xf0\xe8\xec\xe5\xf0 \x01\x7f"};
    // Counts of 0 and below too: they compute nothing, and a block saved with one keeps it.
    const int32_t counts[] = {INT32_MAX, 0, -7, INT32_MIN, 1};
    // Both arrays are walked with one index, so a text added without a count would read past the
    // end of counts.
    static_assert(std::size(counts) == std::size(texts));
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        const std::string& value = texts[i];
        TableSettings saved;
        saved.tactcount = counts[i];
        saved.noautostart = 7;
        saved.trParams = -3;
        saved.trText.Assign(value.c_str());
        // INT32_MIN has no positive counterpart in 32 bits, so a reader or writer that took the
        // sign off within int32_t would fail on it.
        saved.startCycles = INT32_MIN;
        TableSettings loaded;
        EXPECT_EQ(loaded.Read(saved.Write()), "");
        EXPECT_EQ(loaded.tactcount, counts[i]);
        // A flag does not keep its number: the 7 stored above comes back as 1, as any value but 0
        // would.
        EXPECT_EQ(loaded.noautostart, 1);
        EXPECT_EQ(loaded.trParams, -3);
        EXPECT_EQ(std::string(loaded.trText.Read()), value) << value.substr(0, 40);
        EXPECT_EQ(loaded.startCycles, INT32_MIN);

        SimpleSettings simple;
        simple.trParams = 5;
        simple.trText.Assign(value.c_str());
        SimpleSettings simpleLoaded;
        simpleLoaded.Read(simple.Write());
        EXPECT_EQ(simpleLoaded.trParams, 5);
        EXPECT_EQ(std::string(simpleLoaded.trText.Read()), value) << value.substr(0, 40);
    }
}

// The reader goes word by word. "var" starts an entry, and a name that is unknown or already set
// is dropped without its value, which is then read as a keyword. In "var TR_params 2 var TR_params
// 4 end" the 4 is no keyword and is skipped, but a value that happens to be "end" or "var" acts as
// one.
TEST_F(SetupTextTest, ReadingRules) {
    struct Case {
        const char* label;
        const char* text;
        int32_t tactcount, noautostart, trParams;
        const char* trText;
        int32_t startCycles;
        const char* rest;
    };
    // Defaults before each read: 1000, 0, 0, "", 20.
    const Case cases[] = {
        {"any order", "kivbcppsetupparameters begin var StartCycles_setup 3 var TR_params 2 end", 1000, 0, 2, "", 3,
         ""},
        {"a repeated name keeps the first", "kivbcppsetupparameters begin var TR_params 2 var TR_params 4 end", 1000, 0,
         2, "", 20, ""},
        {"a dropped value \"end\" ends the reading",
         "kivbcppsetupparameters begin var TR_params 2 var TR_params end var StartCycles_setup 3 end", 1000, 0, 2, "",
         20, "var StartCycles_setup 3 end"},
        {"a dropped value \"var\" starts an entry",
         "kivbcppsetupparameters begin var TR_params 2 var TR_params var StartCycles_setup 3 end", 1000, 0, 2, "", 3,
         ""},
        {"an unknown name's value is read as a keyword", "kivbcppsetupparameters begin var colour var TR_params 9 end",
         1000, 0, 9, "", 20, ""},
        {"5 for a flag", "kivbcppsetupparameters begin var noautostart_setup 5 end", 1000, 1, 0, "", 20, ""},
        {"letters read as 0", "kivbcppsetupparameters begin var TR_params x12 var StartCycles_setup 12x end", 1000, 0,
         0, "", 12, ""},
        {"a type above 5 is kept", "kivbcppsetupparameters begin var TR_params 7 end", 1000, 0, 7, "", 20, ""},
        {"integers clamp to 32 bits",
         "kivbcppsetupparameters begin var TR_params 99999999999999999999 var StartCycles_setup -3000000000 end", 1000,
         0, INT32_MAX, "", INT32_MIN, ""},
        {"a count of 0 is stored as it stands", "kivbcppsetupparameters begin var tactcount_setup 0 end", 0, 0, 0, "",
         20, ""},
        {"a negative count is stored as it stands", "kivbcppsetupparameters begin var tactcount_setup -5 end", -5, 0, 0,
         "", 20, ""},
        {"a count beginning with a letter reads as 0", "kivbcppsetupparameters begin var tactcount_setup x50 end", 0, 0,
         0, "", 20, ""},
        {"words before begin and extra begins are skipped",
         "kivbcppsetupparameters junk begin begin kivbcppsetupparameters var TR_params 1 end", 1000, 0, 1, "", 20, ""},
        {"no end: read to the end", "kivbcppsetupparameters begin var TR_params 4", 1000, 0, 4, "", 20, ""},
        {"text with blanks and line feeds", "kivbcppsetupparameters begin var TR_text \"a b\\nc\" end", 1000, 0, 0,
         "a b\nc", 20, ""},
        {"not a setup text: nothing read", "begin var TR_params 4 end", 1000, 0, 0, "", 20,
         "begin var TR_params 4 end"},
        {"an empty text", "", 1000, 0, 0, "", 20, ""},
    };
    for (const Case& c : cases) {
        // A new block for each case: a setting the text does not name must still hold its default,
        // which a shared block would hide.
        TableSettings s;
        // The rest begins without a blank where more words follow "end", since the one separator
        // is taken with it.
        EXPECT_EQ(s.Read(c.text), c.rest) << c.label;
        EXPECT_EQ(s.tactcount, c.tactcount) << c.label;
        EXPECT_EQ(s.noautostart, c.noautostart) << c.label;
        EXPECT_EQ(s.trParams, c.trParams) << c.label;
        EXPECT_STREQ(s.trText.Read(), c.trText) << c.label;
        EXPECT_EQ(s.startCycles, c.startCycles) << c.label;
    }
}

TEST_F(SetupTextTest, ATableCalculatorsTextGivesTheSimpleCalculatorItsTwoSettings) {
    TableSettings table;
    table.tactcount = 77;
    table.trParams = 4;
    table.trText.Assign("shown");
    table.startCycles = 9;
    SimpleSettings simple;
    // The simple table knows none of the other three names. In "var tactcount_setup 77" the name
    // is dropped and 77 is skipped as a word that is no keyword, so the reading reaches TR_params
    // and goes on to "end" with nothing left over.
    EXPECT_EQ(simple.Read(table.Write()), "");
    EXPECT_EQ(simple.trParams, 4);
    EXPECT_STREQ(simple.trText.Read(), "shown");
}

// Leading blanks and a sign are taken, and reading stops at the first character that is no digit.
// The pairs around each limit show where clamping begins: 2147483647 is exact, 2147483648 is held
// at the same value. The row of zeros shows that the value decides and not the number of digits.
TEST_F(SetupTextTest, LeadingIntegerReadsLikeStrtolAndClamps) {
    const struct {
        const char* text;
        int32_t value;
    } cases[] = {{"42", 42},
                 {"  -17abc", -17},
                 {"+8", 8},
                 {"abc", 0},
                 {"", 0},
                 {"2147483647", INT32_MAX},
                 {"2147483648", INT32_MAX},
                 {"-2147483648", INT32_MIN},
                 {"-2147483649", INT32_MIN},
                 {"000000000000000000012", 12}};
    for (const auto& c : cases) EXPECT_EQ(LeadingInt32(c.text), c.value) << c.text;
    // A null text reads as 0, which strtol itself does not allow.
    EXPECT_EQ(LeadingInt32(nullptr), 0);
}

}  // namespace
