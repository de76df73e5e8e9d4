// Texts in the host's current interface language, each with a built-in Russian fallback that is
// shown when there is no current language or the language module has no text for the key.
#pragma once

#include <cstdint>

// One host language-module object and the path of the language file, built and destroyed around
// each use, so that a change of the interface language takes effect with the next message.
class Z91_HelperLanguage {
public:
    Z91_HelperLanguage();
    Z91_HelperLanguage(const Z91_HelperLanguage&) = delete;
    Z91_HelperLanguage& operator=(const Z91_HelperLanguage&) = delete;
    ~Z91_HelperLanguage();

    // usage: 1 for a message-box text, 3 for a hint text. A null section is "Messages".
    void LoadMessage(const char* key, const char* section, int32_t usage);
    void LoadGroup(const char* group);
    // The texts below are lent by the host: valid until the next load or the object's end.
    const char* MessageText(const char* fallback) const;
    const char* CaptionText(const char* controlKey, const char* fallback) const;
    // Items separated by "\n".
    const char* CaptionList(const char* controlKey, const char* fallbackList) const;

    int32_t module = 0;
    int32_t loaded = 0;
    char* languageFile = nullptr;  // null: the host has no current language
};

struct Z91_MessageKey {
    const char* key;
    const char* fallback;
};

// The family's messages, all in the section "Messages".
namespace Z91_Messages {
inline constexpr Z91_MessageKey FunctionConnAcceptError{
    "OlvexFunctionConnAcceptError",
    "\xCE\xF8\xE8\xE1\xEA\xE0 \xEF\xF0\xE8\xE5\xEC\xE0 \xF4\xF3\xED\xEA\xF6\xE8\xE8 \xE2 \xE1\xEB\xEE\xEA"};
inline constexpr Z91_MessageKey FunctionTransferLoop{
    "OlvexFunctionTransferLoop",
    "\xCE\xF8\xE8\xE1\xEA\xE0 \xEF\xF0\xE8\xE5\xEC\xE0 \xF4\xF3\xED\xEA\xF6\xE8\xE8 \xEF\xEE \xF1\xE2\xFF\xE7\xE8: "
    "\xE1\xEB\xEE\xEA\xE8 \xE7\xE0\xEC\xEA\xED\xF3\xF2\xFB \xE2 \xEA\xEE\xEB\xFC\xF6\xEE"};
inline constexpr Z91_MessageKey CloseEditorForSetup{
    "OlvexCloseEditorForSetup",
    "\xC4\xEB\xFF \xED\xE0\xF1\xF2\xF0\xEE\xE9\xEA\xE8 \xFD\xF2\xEE\xE3\xEE \xE1\xEB\xEE\xEA\xE0 "
    "\xED\xE5\xEE\xE1\xF5\xEE\xE4\xE8\xEC\xEE \xE7\xE0\xEA\xF0\xFB\xF2\xFC \xF0\xE5\xE4\xE0\xEA\xF2\xEE\xF0 "
    "\xE5\xE3\xEE \xEC\xEE\xE4\xE5\xEB\xE8. \xCF\xEE\xE6\xE0\xEB\xF3\xE9\xF1\xF2\xE0, "
    "\xE7\xE0\xEA\xF0\xEE\xE9\xF2\xE5 \xF0\xE5\xE4\xE0\xEA\xF2\xEE\xF0."};
inline constexpr Z91_MessageKey ErrorLoadingModel{
    "OlvexErrorLoadingModel",
    "\xCE\xF8\xE8\xE1\xEA\xE0 \xE7\xE0\xE3\xF0\xF3\xE7\xEA\xE8 \xF2\xE5\xEA\xF1\xF2\xE0 \xEC\xEE\xE4\xE5\xEB\xE8 "
    "\xE1\xEB\xEE\xEA\xE0"};
// "%NAME" stands for the template's path.
inline constexpr Z91_MessageKey ErrorLoadingTemplate{
    "OlvexErrorLoadingTemplate",
    "\xCE\xF8\xE8\xE1\xEA\xE0 \xE7\xE0\xE3\xF0\xF3\xE7\xEA\xE8 \xF8\xE0\xE1\xEB\xEE\xED\xE0 \xEC\xEE\xE4\xE5\xEB\xE8 "
    "\xE1\xEB\xEE\xEA\xE0:\n%NAME"};
inline constexpr Z91_MessageKey ModelWriteError{
    "OlvexModelWriteError",
    "\xCE\xF8\xE8\xE1\xEA\xE0 \xE7\xE0\xEF\xE8\xF1\xE8 \xF2\xE5\xEA\xF1\xF2\xE0 \xEC\xEE\xE4\xE5\xEB\xE8 "
    "\xE1\xEB\xEE\xEA\xE0"};
inline constexpr Z91_MessageKey PressOkOrEscToReturnIntoSetupWin{
    "PressOkOrEscToReturnIntoSetupWin",
    "\xCD\xE0\xE6\xEC\xE8\xF2\xE5 OK \xE8\xEB\xE8 \xEA\xEB\xE0\xE2\xE8\xF8\xF3 [Esc] \xE4\xEB\xFF "
    "\xE2\xEE\xE7\xE2\xF0\xE0\xF2\xE0 \xE2 \xEE\xEA\xED\xEE \xED\xE0\xF1\xF2\xF0\xEE\xE5\xEA"};
}  // namespace Z91_Messages

// Shows the localized text of key (or the fallback when the key is null) with kivMessageBox, after
// each from text of the pairs (from1, to1, from2, to2, ..., ended by a null from) is replaced by
// its to text; returns what the box returned.
int32_t Z91_MessageBoxByKey(const char* fallback, const char* caption, int32_t flags, const char* key,
                            const char* section, ...) __attribute__((sentinel));
// The same without replacements, for a known message.
int32_t Z91_LocalizedMessageBox(const Z91_MessageKey& message, const char* caption, int32_t flags);
// Shown with kivBlockMessageBox on behalf of no block.
int32_t Z91_LocalizedBlockMessage(const Z91_MessageKey& message, const char* caption, int32_t flags);
// Sets the localized text as the hint of the block whose event runs.
void Z91_LocalizedHint(const Z91_MessageKey& message);
