// The host's language files and names, block naming, system integers and hints.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "abi/HostMeanings.h"
#include "abi/HostServices.h"
#include "host/Host.h"
#include "host/LanguageModule.h"
#include "host/Ledger.h"
#include "host/ServicesModels.h"
#include "tests/HostFixture.h"
#include "tests/ScratchFolder.h"

namespace {

using host::Host;

// The result is looked up by section, then key, then number. A key without a number after its last
// dot keeps its text under -1.
TEST(LanguageFileTest, ParsesSectionsKeysParametersAndEscapes) {
    const auto texts = host::ParseLanguageFile(
        "# comment\r\n"
        "; another\n"
        "[Messages]\n"
        "  Plain =  some text  \n"
        "Escaped = a\\nb\\tc\\\\d\\xE0\\x20\n"
        "Empty =\n"
        "[ Window ]\n"
        "Edit.1 = Caption\n"
        "Edit.7 = one\\ntwo\n"
        "Dotted.key = kept whole\n"
        "Trailing. = a dot without a number\r\n");
    // Stops the test here on a refused file, because the lines below dereference the result.
    ASSERT_TRUE(texts);
    const auto& messages = texts->at("Messages");
    EXPECT_EQ(messages.at("Plain").at(-1), "some text");
    // The final space is written as \x20 and survives, so blanks are trimmed before escapes are
    // decoded. The doubled backslash gives one backslash, and the d after it stays a plain letter.
    EXPECT_EQ(messages.at("Escaped").at(-1), "a\nb\tc\\d\xE0 ");
    // An entry with nothing after the sign is present with an empty text, which differs from a
    // missing key.
    EXPECT_EQ(messages.at("Empty").at(-1), "");
    const auto& window = texts->at("Window");
    EXPECT_EQ(window.at("Edit").at(1), "Caption");
    EXPECT_EQ(window.at("Edit").at(7), "one\ntwo");
    // What follows the dot is no number, so the dot stays part of the key.
    EXPECT_EQ(window.at("Dotted.key").at(-1), "kept whole");
    EXPECT_EQ(window.at("Trailing.").at(-1), "a dot without a number") << "a key of its own; CR LF lines end clean";
}

TEST(LanguageFileTest, RefusesAMalformedFileWhole) {
    struct Case {
        const char* content;
        const char* why;
    };
    // Lines count from 1. One wrong line costs the whole file: in the repeated entry case even the
    // first K is lost. A \x needs two hex digits, and \x00 is refused just as a raw NUL byte is.
    const Case cases[] = {
        {"Key = before any section\n", "line 1: an entry before any [Section]"},
        {"[S]\nno equals sign\n", "line 2: expected Key = text"},
        {"[S]\n= no key\n", "line 2: an entry without a key"},
        {"[S\n", "line 1: a section header is [Name]"},
        {"[ ]\n", "line 1: a section header is [Name]"},
        {"[S]\nK = \\q\n", "line 2: an unknown escape"},
        {"[S]\nK = trailing\\\n", "line 2: an unknown escape"},
        {"[S]\nK = \\x4\n", "line 2: an unknown escape"},
        {"[S]\nK = \\x00\n", "line 2: an unknown escape"},
        {"[S]\nK = one\nK = two\n", "line 3: a repeated entry"},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_FALSE(host::ParseLanguageFile(c.content, &why)) << c.content;
        EXPECT_EQ(why, c.why) << c.content;
    }
    std::string why;
    // The length of 12 is given because the text holds a NUL, at which a plain literal would end
    // and the bad byte would never reach the parser.
    EXPECT_FALSE(host::ParseLanguageFile(std::string("[S]\nK = a\0b\n", 12), &why));
    EXPECT_EQ(why, "line 2: a NUL byte");
}

class LanguageTest : public HostFixture {
protected:
    // GoogleTest builds a new fixture object for each test, so files written by one test are not
    // found by the next.
    ScratchFolder folder_;
};

TEST_F(LanguageTest, LanguageNamesHoldingASeparatorOrDotDotAreRefused) {
    // Two dots are refused anywhere in a name, even in "x..", while a single dot inside one, as in
    // "Test.1", is accepted.
    for (const char* name : {"..", ".", "a/b", "a\\b", "..x", "x..", "a:b", "a\x01", "/abs"}) {
        EXPECT_FALSE(host::IsAcceptableLanguageName(name)) << name;
        EXPECT_FALSE(host::SetLanguage(name, folder_.Path())) << name;
        EXPECT_STREQ(kivGetUICurrentMod("Language", 0), "") << name;
    }
    for (const char* name : {"English", "ru-RU", "Test.1"}) EXPECT_TRUE(host::IsAcceptableLanguageName(name)) << name;
    // The folder must be an absolute path; a good name does not make up for a relative one.
    EXPECT_FALSE(host::SetLanguage("English", "relative/folder"));
    // The folder is still empty, so setting a language does not require its subfolder to exist.
    ASSERT_TRUE(host::SetLanguage("English", folder_.Path()));
    EXPECT_STREQ(kivGetUICurrentMod("Language", 0), "English");
    EXPECT_STREQ(kivGetUICurrentMod("Skin", 0), "");
    // An empty name with an empty folder is accepted and switches the language off.
    ASSERT_TRUE(host::SetLanguage("", {}));
    EXPECT_STREQ(kivGetUICurrentMod("Language", 0), "");
}

TEST_F(LanguageTest, ModuleLoadsStayInsideTheLanguageFolder) {
    ASSERT_TRUE(host::SetLanguage("English", folder_.Path()));
    struct Case {
        const char* name;
        const char* resolved;  // under the folder; null: refused
    };
    // Either kind of slash is accepted, and the language is taken from the name asked for, so
    // "Other" resolves while English is set. Refused are a wrong prefix, a part that is "." or
    // "..", and an empty part, which a doubled or trailing separator leaves.
    const Case cases[] = {
        {"$KIV$\\Interface\\Language\\English\\Dll\\Z91.bin", "English/Dll/Z91.bin"},
        {"$KIV$/Interface/Language/Other/Z91.bin", "Other/Z91.bin"},
        {"$KIV$\\Interface\\Language\\..\\secret", nullptr},
        {"$KIV$\\Interface\\Language\\English\\..\\..\\secret", nullptr},
        {"$KIV$\\Interface\\Language\\English\\\\Z91.bin", nullptr},
        {"$KIV$\\Interface\\Language\\English\\.\\Z91.bin", nullptr},
        {"$KIV$\\Interface\\Language\\English\\Dll\\", nullptr},
        {"$KIV$\\Interface\\Language\\", nullptr},
        {"$KIV$\\Other\\English\\Z91.bin", nullptr},
        {"/etc/passwd", nullptr},
    };
    for (const Case& c : cases) {
        // Works on the name alone for the accepted cases: none of those files exists here.
        const auto path = host::LanguageFilePath(c.name);
        if (c.resolved == nullptr)
            EXPECT_FALSE(path) << c.name;
        else
            EXPECT_EQ(path, folder_.Path() / c.resolved) << c.name;
    }

    // A link inside the folder that leads out of it is not followed.
    const std::filesystem::path outside = folder_.Path() / "outside.bin";
    { std::ofstream(outside) << "[Messages]\nKey = leaked\n"; }
    std::filesystem::create_directories(folder_.Path() / "inner");
    // The language folder is now the inner one, which puts outside.bin beyond it although both lie
    // in the scratch folder.
    ASSERT_TRUE(host::SetLanguage("English", folder_.Path() / "inner"));
    std::filesystem::create_directories(folder_.Path() / "inner/English");
    // The target is a well-formed file that does hold the key, so a load can fail only because the
    // link is refused.
    std::filesystem::create_symlink(outside, folder_.Path() / "inner/English/Z91.bin");
    const int32_t module = kivUIMODCreate();
    EXPECT_EQ(kivUIMODLoadSingleObject(module, "$KIV$\\Interface\\Language\\English\\Z91.bin", "Messages", "Key"), 0);
    // The fallback passed in is not handed back; null tells the caller that there is no text.
    EXPECT_EQ(kivUIMODGetParamString(module, 0, MODULE_PARAM_SINGLE_TEXT, "fb"), nullptr);
    EXPECT_EQ(kivDeleteObject(module), 1);
    EXPECT_EQ(kivDeleteObject(module), 0) << "deleted once";
    EXPECT_EQ(host::LiveLanguageModules(), 0u);
}

TEST_F(LanguageTest, LentTextsLastUntilTheModuleIsEmptied) {
    std::filesystem::create_directories(folder_.Path() / "L");
    // The temporary stream closes at the end of this statement, so the file is complete on disk
    // before it is loaded.
    std::ofstream(folder_.Path() / "L/Z91.bin") << "[Messages]\nA = first\nB = second\n[G]\nC.1 = cap\n";
    ASSERT_TRUE(host::SetLanguage("L", folder_.Path()));
    const char* file = "$KIV$\\Interface\\Language\\L\\Z91.bin";
    const int32_t module = kivUIMODCreate();
    EXPECT_EQ(kivUIMODLoadSingleObject(module, file, "Messages", "A"), 1);
    EXPECT_STREQ(kivUIMODGetParamString(module, 0, MODULE_PARAM_SINGLE_TEXT, nullptr), "first");
    EXPECT_EQ(kivUIMODLoadSingleObject(module, file, "Messages", "Z"), 0);
    EXPECT_EQ(kivUIMODGetParamString(module, 0, MODULE_PARAM_SINGLE_TEXT, nullptr), nullptr)
        << "a failed load leaves no old text";
    EXPECT_EQ(kivUIMODLoadSingleObject(module, file, "Messages", "B"), 1);
    EXPECT_EQ(kivCommandObject(module, OBJECT_COMMAND_EMPTY), 1);
    EXPECT_EQ(kivUIMODGetParamString(module, 0, MODULE_PARAM_SINGLE_TEXT, nullptr), nullptr);
    EXPECT_EQ(kivUIMODLoadGroup(module, file, "G"), 1);
    // Picks the entry C of the loaded group. Its text C.1 then answers as the caption, while the
    // item list, for which the group has no text, gives null.
    EXPECT_EQ(kivSetObjectStr(module, MODULE_PROPERTY_CONTROL, 0, "C"), 1);
    EXPECT_STREQ(kivUIMODGetParamString(module, 0, MODULE_PARAM_CAPTION, nullptr), "cap");
    EXPECT_EQ(kivUIMODGetParamListString(module, 0, MODULE_PARAM_ITEM_LIST, nullptr), nullptr);
    EXPECT_EQ(kivDeleteObject(module), 1);
    // Any other object is no module.
    EXPECT_EQ(kivSetObjectInt(module, MODULE_PROPERTY_USAGE, 0, MODULE_USAGE_MESSAGE_BOX), 0);
    EXPECT_EQ(kivUIMODGetParamString(module, 0, MODULE_PARAM_SINGLE_TEXT, nullptr), nullptr);
}

// Plug-ins ask for one text at a time: the file is read and parsed once while its language holds.
TEST_F(LanguageTest, AFileIsReadOnceWhileItsLanguageHolds) {
    std::filesystem::create_directories(folder_.Path() / "L");
    std::ofstream(folder_.Path() / "L/Z91.bin") << "[Messages]\nA = first\n";
    ASSERT_TRUE(host::SetLanguage("L", folder_.Path()));
    const char* file = "$KIV$\\Interface\\Language\\L\\Z91.bin";
    const int32_t module = kivUIMODCreate();
    EXPECT_EQ(kivUIMODLoadSingleObject(module, file, "Messages", "A"), 1);
    std::ofstream(folder_.Path() / "L/Z91.bin") << "[Messages]\nA = second\n";
    // Still succeeds from the texts parsed before; the rewritten file is not looked at.
    EXPECT_EQ(kivUIMODLoadSingleObject(module, file, "Messages", "A"), 1);
    EXPECT_STREQ(kivUIMODGetParamString(module, 0, MODULE_PARAM_SINGLE_TEXT, nullptr), "first");
    // Same name and same folder, yet this alone drops the texts kept so far. A test that rewrites
    // a file has to call it again before loading.
    ASSERT_TRUE(host::SetLanguage("L", folder_.Path()));
    EXPECT_EQ(kivUIMODLoadSingleObject(module, file, "Messages", "A"), 1);
    EXPECT_STREQ(kivUIMODGetParamString(module, 0, MODULE_PARAM_SINGLE_TEXT, nullptr), "second")
        << "a new language reads the file anew";
    // A file that does not parse is not read again either: its texts fall back for the run.
    std::ofstream(folder_.Path() / "L/Z91.bin") << "[Messages]\nA = bad\\q\n";
    ASSERT_TRUE(host::SetLanguage("L", folder_.Path()));
    EXPECT_EQ(kivUIMODLoadSingleObject(module, file, "Messages", "A"), 0);
    std::ofstream(folder_.Path() / "L/Z91.bin") << "[Messages]\nA = mended\n";
    // The failure is remembered like a success, so the mended file goes unseen until the language
    // is set again.
    EXPECT_EQ(kivUIMODLoadSingleObject(module, file, "Messages", "A"), 0);
    EXPECT_EQ(kivDeleteObject(module), 1);
}

// A language file of up to 4 MiB is read; a larger one is unreadable and every text falls back.
TEST_F(LanguageTest, AFileOfMoreThanFourMebibytesFallsBack) {
    std::filesystem::create_directories(folder_.Path() / "L");
    // Ends in a comment sign, so the padding that follows is one long comment line: it adds size
    // without adding entries.
    const std::string head = "[Messages]\nA = read\n#";
    // 4 shifted left by 20 bits is 4194304 bytes, the largest size still read; the loop also tries
    // one byte more.
    const std::size_t most = std::size_t{4} << 20;
    const char* file = "$KIV$\\Interface\\Language\\L\\Z91.bin";
    for (const std::size_t size : {most, most + 1}) {
        // The padding leaves out the head and one byte for the closing line break, so the file has
        // exactly the wanted size.
        std::ofstream(folder_.Path() / "L/Z91.bin", std::ios::binary | std::ios::trunc)
            << head << std::string(size - head.size() - 1, 'x') << '\n';
        ASSERT_EQ(std::filesystem::file_size(folder_.Path() / "L/Z91.bin"), size);
        // Needed on each pass, or the texts kept from the smaller file would answer for the larger
        // one.
        ASSERT_TRUE(host::SetLanguage("L", folder_.Path()));
        const int32_t module = kivUIMODCreate();
        EXPECT_EQ(kivUIMODLoadSingleObject(module, file, "Messages", "A"), size <= most ? 1 : 0) << size;
        EXPECT_EQ(kivDeleteObject(module), 1);
    }
}

class SystemServicesTest : public HostFixture {};

TEST_F(SystemServicesTest, BlocksAreNamedAndFoundInTheRootSystem) {
    // This reference is still used after the second block is made, so creating a block must not
    // move the earlier ones.
    host::HostBlock& first = Host::Instance().CreateBareBlock(host::DescriptionFromSignature("{S}"), "Tab1");
    host::HostBlock& second = Host::Instance().CreateBareBlock(host::DescriptionFromSignature("{S}"), "Calc 2");
    for (const host::HostBlock* block : {&first, &second}) {
        char* name = kivCreateFullBlockNameString(block->handle, 0);
        ASSERT_NE(name, nullptr);
        EXPECT_TRUE(host::MemoryLedger::Instance().Owns(name)) << "the caller releases it";
        EXPECT_EQ(name, block->name);
        // The name must be looked up before it is freed on the next line.
        EXPECT_EQ(kivBlockByFullName(name, 0), block->handle);
        kivFree(name);
        EXPECT_EQ(kivGetParentBlock(block->handle, 0), Host::RootSystem);
    }
    EXPECT_EQ(kivCreateFullBlockNameString(9999, 0), nullptr);
    // Names match as a whole and by case, so neither "Tab" nor "tab1" finds "Tab1". The cast gives
    // the list a single element type, which a bare nullptr would prevent.
    for (const char* unknown : {static_cast<const char*>(nullptr), "", "Tab", "tab1"})
        EXPECT_EQ(kivBlockByFullName(unknown, 0), 0) << (unknown ? unknown : "null");
    EXPECT_EQ(kivGetParentBlock(9999, 0), 0);
    // The root system has no parent, and 0 says so, as it does for an unknown handle.
    EXPECT_EQ(kivGetParentBlock(Host::RootSystem, 0), 0);

    EXPECT_EQ(Host::Instance().SystemModified(Host::RootSystem), 0);
    // The flag belongs to the system, so a block's handle has to be turned into its parent's
    // first.
    EXPECT_EQ(kivSetSysModifiedFlag(kivGetParentBlock(first.handle, 0), 1), 1);
    EXPECT_EQ(Host::Instance().SystemModified(Host::RootSystem), 1);
    EXPECT_EQ(kivSetSysModifiedFlag(first.handle, 1), 0) << "a block is no system";
}

TEST_F(SystemServicesTest, SystemIntegersAreAStoreThatStartsAtZero) {
    Host& host = Host::Instance();
    EXPECT_EQ(kivGetSystemInt(2), 0);
    // The host and the plug-in calls share one store: 11 set here is read through the service, and
    // 1 set through the service is read back by the host.
    host.SetSystemInt(2, 11);
    host.SetSystemInt(14, 4);
    EXPECT_EQ(kivGetSystemInt(2), 11);
    EXPECT_EQ(kivSetSystemInt(2, 1), 1);
    EXPECT_EQ(host.SystemInt(2), 1);
    EXPECT_EQ(kivGetSystemInt(14), 4);
    // Clears only what was recorded of calls; the integers go back to zero with ResetSystemState.
    host.ClearRecords();
    EXPECT_EQ(kivGetSystemInt(14), 4) << "records go, state stays";
    host.ResetSystemState();
    EXPECT_EQ(kivGetSystemInt(14), 0);
}

TEST_F(SystemServicesTest, AHintIsCopiedAndReplacesTheBlocksLastOne) {
    char text[] = "ring";
    EXPECT_EQ(kivSetHintText(text), 1);
    // Overwrites the caller's buffer in place with a word of the same length, so a hint that kept
    // only the pointer would now read "gone".
    std::strcpy(text, "gone");
    ASSERT_EQ(Host::Instance().Hints().size(), 1u);
    EXPECT_EQ(Host::Instance().Hints()[0].text, "ring");
    EXPECT_EQ(Host::Instance().Hints()[0].block, 0) << "outside any event";
    // Null counts as an empty text: it replaces the hint and does not remove its record.
    EXPECT_EQ(kivSetHintText(nullptr), 1);
    ASSERT_EQ(Host::Instance().Hints().size(), 1u);
    EXPECT_EQ(Host::Instance().Hints()[0].text, "");
}

TEST_F(SystemServicesTest, TheEditorFlagIsPerModelAndOpeningIsOnlyRecorded) {
    host::SetEditorOpen(7, true);
    EXPECT_EQ(kivcompIsEditorOpen(7), 1);
    EXPECT_EQ(kivcompIsEditorOpen(8), 0);
    // Returns success but only notes the handle, which the next line finds in the list.
    EXPECT_EQ(kivcompOpenBlockModelEditor(3), 1);
    EXPECT_EQ(host::OpenedEditors(), std::vector<KivHandle>{3});
    host::SetEditorOpen(7, false);
    EXPECT_EQ(kivcompIsEditorOpen(7), 0);
    // Empties the list of opened editors, which would otherwise carry over into later checks.
    host::ForgetEditors();
    EXPECT_TRUE(host::OpenedEditors().empty());
}

}  // namespace
