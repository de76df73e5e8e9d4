// The host's interface languages: which one is current, where language files live, and the
// language-text module objects that plug-ins load texts into.
//
// A language file is CP1251 text of sections and entries:
//   # or ; at the start of a line: a comment
//   [Section]          a section of single messages, or the group of one window's captions
//   Key = text         the single text of a message key
//   Key.N = text       numbered parameter N (decimal) of a control (1: its caption; 7: its item
//                      list); a key with any other dot is a key of its own
// Space around keys and texts is dropped. In a text, \n is a line break (it separates the items of
// a list), \t a tab, \\ a backslash and \xHH any byte (\x20 keeps an edge space). A line that
// fits none of these, an entry outside a section, an unknown escape or a repeated entry makes the
// whole file unreadable: every text then falls back to the plug-in's own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace host {

// One entry's texts: -1 is a message's single text, other numbers a control's parameters.
using LanguageEntry = std::map<int32_t, std::string>;
// Section (or group) -> key -> entry.
using LanguageTexts = std::map<std::string, std::map<std::string, LanguageEntry>>;

// Parses a language file's content; nothing when it is malformed (why says what and on which line).
std::optional<LanguageTexts> ParseLanguageFile(std::string_view content, std::string* why = nullptr);

// A language name is one plain folder name: not empty, no separator, no "..", no control byte.
bool IsAcceptableLanguageName(std::string_view name);

// Makes `name` the current language, its files looked up under `folder` (absolute), as
// <folder>/<name>/Dll/Z91.bin for the family's module file. False, with nothing changed, for an
// unacceptable name or a relative folder. An empty name means no current language.
bool SetLanguage(const std::string& name, const std::filesystem::path& folder);
const std::string& CurrentLanguage();
// The file that a module load names ("$KIV$\Interface\Language\<name>\..."), inside the configured
// folder; nothing for any other name, a component that is empty, "." or "..", or no folder.
std::optional<std::filesystem::path> LanguageFilePath(std::string_view name);

// A module object: the texts of its last load, lent to plug-ins until the next load, empty or
// delete.
struct LanguageModule {
    int32_t usage = 0;      // what the texts are for (1 message box, 3 hint); recorded only
    std::string control;    // the control whose parameters are read
    std::string singleKey;  // the key of a single-message load; "" after a group load
    std::map<std::string, LanguageEntry> entries;
};

int32_t CreateLanguageModule();
// Null for a handle that is no live module.
LanguageModule* FindLanguageModule(int32_t handle);
bool DeleteLanguageModule(int32_t handle);
// What kivSetObjectInt and kivSetObjectStr do to a language module (the host's one definition of
// each serves every kind of object): 0 when object is no module or id no property of one.
int32_t SetLanguageModuleInt(int32_t object, int32_t id, int32_t value);
int32_t SetLanguageModuleStr(int32_t object, int32_t id, const char* text);
// The section or group of the file that a module load names; null when the file cannot be found
// or read, or has no such section. A file is read and parsed once while the language holds (what
// changes in it afterwards is not seen); the section lives until the language changes.
const std::map<std::string, LanguageEntry>* LoadLanguageSection(const char* file, const char* section);

// Every module object still alive; tests check that plug-ins delete what they create.
std::size_t LiveLanguageModules();
// No current language, no folder, no modules.
void ForgetLanguages();

}  // namespace host
