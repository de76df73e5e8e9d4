// Localized texts: the language module's text when the current language has one for the key, the
// built-in fallback otherwise, placeholders replaced as data, and what each box answered passed
// back.
#include <string>
#include <vector>

#include "abi/HostMeanings.h"
#include "abi/HostServices.h"
#include "host/CallLog.h"
#include "host/Host.h"
#include "host/LanguageModule.h"
#include "support/presentation/Z91Language.h"
#include "tests/HostFixture.h"

namespace {

using host::Host;

// The tests read the results from two shared objects: the Host instance keeps the boxes and hints
// shown, and the CallLog keeps the service calls made. Call UseLanguage before the code under
// test, because it empties the log and so sets the starting point for the counts.
class Z91LanguageTest : public HostFixture {
protected:
    // "" for no current language.
    static void UseLanguage(const std::string& name) {
        // ASSERT_TRUE returns from the enclosing function on failure, so this helper has to return
        // void. Only the helper is left; the calling test goes on.
        ASSERT_TRUE(host::SetLanguage(name, Z91_TEST_LANGUAGES));
        host::CallLog::Instance().Clear();
    }
    static std::string LastBoxText() {
        const auto& boxes = Host::Instance().MessageBoxes();
        // Calling back() on an empty vector is undefined, so the marker text turns a missing box
        // into an ordinary mismatch.
        return boxes.empty() ? "<no box>" : boxes.back().text;
    }
    static std::size_t Loads() { return host::CallLog::Instance().Count("kivUIMODLoadSingleObject"); }
};

// The list is written by hand: a key added to Z91_Messages is covered by the loop below only when
// it is added here too.
const Z91_MessageKey AllMessages[] = {
    Z91_Messages::FunctionConnAcceptError,
    Z91_Messages::FunctionTransferLoop,
    Z91_Messages::CloseEditorForSetup,
    Z91_Messages::ErrorLoadingModel,
    Z91_Messages::ErrorLoadingTemplate,
    Z91_Messages::ModelWriteError,
    Z91_Messages::PressOkOrEscToReturnIntoSetupWin,
};

TEST_F(Z91LanguageTest, WithoutALanguageEveryMessageIsItsFallbackAndNothingIsLoaded) {
    UseLanguage("");
    for (const Z91_MessageKey& message : AllMessages) {
        // No answer is scripted in this test, and the expected result is then 1. Other tests
        // script 2 or more to tell a passed-back answer from this one.
        EXPECT_EQ(Z91_LocalizedMessageBox(message, nullptr, MESSAGE_BOX_ERROR), 1) << message.key;
        EXPECT_EQ(LastBoxText(), message.fallback) << message.key;
    }
    EXPECT_EQ(Loads(), 0u);
}

TEST_F(Z91LanguageTest, AKnownKeyGivesTheLanguagesTextAndAnUnknownOneTheFallback) {
    struct Case {
        const char* language;
        Z91_MessageKey message;
        std::string shown;
    };
    const Case cases[] = {
        {"Test", Z91_Messages::FunctionTransferLoop, "Blocks form a ring"},
        {"Test", Z91_Messages::ModelWriteError, " Write\\failed\t"},        // escapes
        {"Test", Z91_Messages::CloseEditorForSetup, "Close %s%n%x first"},  // data, never a format
        {"Test", Z91_Messages::ErrorLoadingModel, Z91_Messages::ErrorLoadingModel.fallback},
        {"Test", Z91_Messages::PressOkOrEscToReturnIntoSetupWin,
         Z91_Messages::PressOkOrEscToReturnIntoSetupWin.fallback},
        // A language without a file of the family.
        {"Absent", Z91_Messages::FunctionTransferLoop, Z91_Messages::FunctionTransferLoop.fallback},
    };
    for (const Case& c : cases) {
        UseLanguage(c.language);
        Z91_LocalizedMessageBox(c.message, "caption", MESSAGE_BOX_WARNING);
        EXPECT_EQ(LastBoxText(), c.shown) << c.language << " " << c.message.key;
        // The count is 1 for the fallback rows too: with a language set, the lookup is tried first
        // and the fallback is used when it finds nothing.
        EXPECT_EQ(Loads(), 1u) << c.language << " " << c.message.key;
    }
}

TEST_F(Z91LanguageTest, AMessageLoadNamesTheFileSectionAndKeyAfterSettingItsUsage) {
    UseLanguage("Test");
    Z91_LocalizedMessageBox(Z91_Messages::FunctionTransferLoop, nullptr, MESSAGE_BOX_WARNING);
    std::vector<std::vector<std::string>> seen;
    // String building and freeing are left out, so the expected list does not depend on how the
    // path is put together.
    for (const host::ServiceCall& call : host::CallLog::Instance().Calls())
        if (call.name != "kivDynStrCat" && call.name != "kivAddToDynStr" && call.name != "kivFree") {
            std::vector<std::string> row{call.name};
            row.insert(row.end(), call.args.begin(), call.args.end());
            // rfind with position 0 can match only at the start, which makes it a prefix test.
            const bool onModule = call.name.rfind("kivUIMOD", 0) == 0 || call.name == "kivSetObjectInt" ||
                                  call.name == "kivCommandObject" || call.name == "kivDeleteObject";
            // row[0] is the call's name, so the handle sits in row[1]. kivUIMODCreate is logged
            // without arguments, and the size check keeps its row untouched.
            if (onModule && row.size() > 1) row[1] = "m";  // the handle is the host's choice
            seen.push_back(row);
        }
    // The order matters as much as the values: the usage is set before the load, the text is
    // fetched before the box is shown, and the module is deleted last. The null caption is logged
    // as "null", and 48 is the value of MESSAGE_BOX_WARNING.
    const std::vector<std::vector<std::string>> expected = {
        {"kivGetUICurrentMod", "Language", "0"},
        {"kivUIMODCreate"},
        {"kivSetObjectInt", "m", "12", "0", "1"},
        {"kivCommandObject", "m", "3"},
        {"kivUIMODLoadSingleObject", "m", "$KIV$\\Interface\\Language\\Test\\Dll\\Z91.bin", "Messages",
         "OlvexFunctionTransferLoop"},
        {"kivUIMODGetParamString", "m", "0", "-1", Z91_Messages::FunctionTransferLoop.fallback},
        {"kivMessageBox", "Blocks form a ring", "null", "48"},
        {"kivDeleteObject", "m"},
    };
    EXPECT_EQ(seen, expected);
}

TEST_F(Z91LanguageTest, MessageBoxByKeyReplacesPlaceholdersAndPassesTheAnswerBack) {
    const std::string fallback = Z91_Messages::ErrorLoadingTemplate.fallback;
    // The five characters cut off are "%NAME", so the fallback has to end with that placeholder.
    // Appending "/t/%d.mdl" to the head then gives the text expected after replacement.
    const std::string fallbackHead = fallback.substr(0, fallback.size() - 5);  // without "%NAME"
    struct Case {
        const char* language;
        const char* key;
        bool withPair;
        std::string shown;
    };
    // The replacement value contains %d, which must reach the box unchanged. In the row without a
    // pair, %NAME itself stays in the text.
    const Case cases[] = {
        {"", Z91_Messages::ErrorLoadingTemplate.key, true, fallbackHead + "/t/%d.mdl"},
        {"Test", Z91_Messages::ErrorLoadingTemplate.key, true, "Cannot load the template:\n/t/%d.mdl"},
        {"Test", nullptr, true, fallbackHead + "/t/%d.mdl"},  // no key: the fallback, no load
        {"Test", Z91_Messages::ErrorLoadingTemplate.key, false, "Cannot load the template:\n%NAME"},
        {"Test", "NoSuchKey", true, fallbackHead + "/t/%d.mdl"},
    };
    int32_t answer = 0;
    for (const Case& c : cases) {
        UseLanguage(c.language);
        // Each case scripts a new answer: 2 for the first, 3 for the second, up to 6 for the
        // fifth. None equals the unscripted 1, and a result left from the case before would not
        // match.
        Host::Instance().ScriptMessageBoxAnswers({++answer + 1});
        // The last nullptr ends the list of placeholder and value pairs. The nullptr right after
        // the key is a separate argument and does not end the list, since the pair behind it is
        // still applied.
        const int32_t result =
            c.withPair ? Z91_MessageBoxByKey(fallback.c_str(), "cap", MESSAGE_BOX_ERROR, c.key, nullptr, "%NAME",
                                             "/t/%d.mdl", nullptr)
                       : Z91_MessageBoxByKey(fallback.c_str(), "cap", MESSAGE_BOX_ERROR, c.key, nullptr, nullptr);
        EXPECT_EQ(result, answer + 1) << c.language << " " << (c.key ? c.key : "null");
        ASSERT_FALSE(Host::Instance().MessageBoxes().empty());
        const host::MessageBoxRecord& box = Host::Instance().MessageBoxes().back();
        EXPECT_EQ(box.text, c.shown) << c.language << " " << (c.key ? c.key : "null");
        EXPECT_EQ(box.caption, "cap");
        EXPECT_EQ(box.flags, 16);
        EXPECT_EQ(box.block, 0);
    }
}

TEST_F(Z91LanguageTest, BlockMessagesGoOnBehalfOfNoBlockAndHintsLoadWithTheirOwnUsage) {
    UseLanguage("Test");
    // The answer 2 differs from the unscripted 1, so the check shows that the block message passes
    // the user's choice back.
    Host::Instance().ScriptMessageBoxAnswers({2});
    EXPECT_EQ(Z91_LocalizedBlockMessage(Z91_Messages::FunctionConnAcceptError, nullptr, 16), 2);
    EXPECT_EQ(host::CallLog::Instance().Count("kivBlockMessageBox"), 1u);
    const host::MessageBoxRecord& box = Host::Instance().MessageBoxes().back();
    EXPECT_EQ(box.block, 0);
    // The fallback is expected although a language is set, so this message has no text in the
    // "Test" language.
    EXPECT_EQ(box.text, Z91_Messages::FunctionConnAcceptError.fallback);
    EXPECT_EQ(box.caption, "");

    // Without this, the calls made for the block message would still be in the log when the usage
    // is searched for below.
    host::CallLog::Instance().Clear();
    Z91_LocalizedHint(Z91_Messages::FunctionTransferLoop);
    ASSERT_EQ(Host::Instance().Hints().size(), 1u);
    EXPECT_EQ(Host::Instance().Hints().back().text, "Blocks form a ring");
    bool hintUsage = false;
    // The arguments are the module handle, the property, an index and the value. Hints set
    // property 12 to 3, where the message test above expects 1, so one matching call is enough.
    for (const host::ServiceCall& call : host::CallLog::Instance().Calls())
        hintUsage |=
            call.name == "kivSetObjectInt" && call.args.size() == 4 && call.args[1] == "12" && call.args[3] == "3";
    EXPECT_TRUE(hintUsage);

    UseLanguage("");
    Z91_LocalizedHint(Z91_Messages::FunctionTransferLoop);
    EXPECT_EQ(Host::Instance().Hints().back().text, Z91_Messages::FunctionTransferLoop.fallback);
}

TEST_F(Z91LanguageTest, CaptionsComeFromTheLoadedGroupOrTheirFallbacks) {
    struct Case {
        const char* language;
        const char* group;
        std::string caption;
        std::string list;
    };
    const Case cases[] = {
        {"Test", "OlvexTableCalc", "Mode", "first\nsecond"},
        {"Test", "OlvexBlockAppearance", "fb", "a\nb"},  // a group the file lacks
        {"", "OlvexTableCalc", "fb", "a\nb"},            // loaded all the same, with no file
    };
    for (const Case& c : cases) {
        UseLanguage(c.language);
        Z91_HelperLanguage language;
        // The group has to be loaded before the lookups, which then name only a key. The same key
        // "Mode" gives a single text through CaptionText and newline-separated entries through
        // CaptionList.
        language.LoadGroup(c.group);
        EXPECT_EQ(language.CaptionText("Mode", "fb"), c.caption) << c.language << " " << c.group;
        EXPECT_EQ(language.CaptionList("Mode", "a\nb"), c.list) << c.language << " " << c.group;
        // An unknown key gives its own fallback even when the group itself was found.
        EXPECT_STREQ(language.CaptionText("Unknown", "fb"), "fb");
        // Three lookups have been made by now, yet the log holds a single group load: captions are
        // read from the loaded group, while each message box loads its text anew.
        EXPECT_EQ(host::CallLog::Instance().Count("kivUIMODLoadGroup"), 1u);
    }
}

}  // namespace
