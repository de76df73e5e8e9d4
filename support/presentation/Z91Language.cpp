/*
 * Looks up interface texts in the host's language module and shows them as message boxes, block
 * messages or hints. The helper object finds the language file when it is built; a load then fills
 * its module, and the text getters read from what was loaded last, giving the fallback when there
 * is no text. The message functions build such an object for one call and show the text while it
 * still exists, because the text is only lent.
 */
#include "support/presentation/Z91Language.h"

#include <cstdarg>

#include "abi/HostMeanings.h"
#include "framework/ServiceTable.h"
#include "support/strings/Z91String.h"

namespace {

constexpr const char* DefaultSection = "Messages";

// Steps 1 and 2 of every localized message: a load only when there is a key and a language.
const char* LocalizedText(Z91_HelperLanguage& language, const char* key, const char* section, const char* fallback,
                          int32_t usage) {
    // Without a key or a language file the module is not touched and the caller's own text comes
    // back.
    if (key == nullptr || language.languageFile == nullptr) return fallback;
    language.LoadMessage(key, section, usage);
    // The outcome of the load is not tested here, since MessageText gives the fallback when the
    // module has no text.
    return language.MessageText(fallback);
}

}  // namespace

Z91_HelperLanguage::Z91_HelperLanguage() {
    const char* name = KIV(kivGetUICurrentMod)("Language", 0);
    if (name != nullptr && *name != '\0') {
        // For a language named "English" the path becomes
        // $KIV$\Interface\Language\English\Dll\Z91.bin. With no name it stays null, which
        // LocalizedText takes as the sign to use fallbacks.
        languageFile = KIV(kivDynStrCat)("$KIV$\\Interface\\Language\\", name, 0);
        KIV(kivAddToDynStr)(&languageFile, "\\Dll\\Z91.bin", 1);
    }
    // The module is created even without a language file, since the caption getters and the
    // destructor use it in either case.
    module = KIV(kivUIMODCreate)();
}

Z91_HelperLanguage::~Z91_HelperLanguage() {
    KIV(kivDeleteObject)(module);
    KIV(kivFree)(languageFile);
}

void Z91_HelperLanguage::LoadMessage(const char* key, const char* section, int32_t usage) {
    KIV(kivSetObjectInt)(module, MODULE_PROPERTY_USAGE, 0, usage);
    // Emptying comes before the load because MessageText names no key: it reads whatever the
    // module holds, so an earlier message must not remain.
    KIV(kivCommandObject)(module, OBJECT_COMMAND_EMPTY);
    loaded = KIV(kivUIMODLoadSingleObject)(module, languageFile, section != nullptr ? section : DefaultSection, key);
}

const char* Z91_HelperLanguage::MessageText(const char* fallback) const {
    const char* text = KIV(kivUIMODGetParamString)(module, 0, MODULE_PARAM_SINGLE_TEXT, fallback);
    return text != nullptr ? text : fallback;
}

void Z91_HelperLanguage::LoadGroup(const char* group) {
    KIV(kivCommandObject)(module, OBJECT_COMMAND_EMPTY);
    loaded = KIV(kivUIMODLoadGroup)(module, languageFile, group);
}

const char* Z91_HelperLanguage::CaptionText(const char* controlKey, const char* fallback) const {
    // Selects the control inside the module, then reads its caption. The method is const only for
    // the C++ object; the module's selection changes with each call, so every getter for a control
    // selects its own first.
    KIV(kivSetObjectStr)(module, MODULE_PROPERTY_CONTROL, 0, controlKey);
    const char* text = KIV(kivUIMODGetParamString)(module, 0, MODULE_PARAM_CAPTION, fallback);
    return text != nullptr ? text : fallback;
}

const char* Z91_HelperLanguage::CaptionList(const char* controlKey, const char* fallbackList) const {
    KIV(kivSetObjectStr)(module, MODULE_PROPERTY_CONTROL, 0, controlKey);
    const char* text = KIV(kivUIMODGetParamListString)(module, 0, MODULE_PARAM_ITEM_LIST, fallbackList);
    return text != nullptr ? text : fallbackList;
}

int32_t Z91_MessageBoxByKey(const char* fallback, const char* caption, int32_t flags, const char* key,
                            const char* section, ...) {
    // The replaced text is a copy: the lent text dies with the language object, which goes first.
    Z91_String replaced;
    int32_t result = 0;
    {
        Z91_HelperLanguage language;
        // The text is borrowed from the language object or is the fallback itself, so it must be
        // used up before this inner block ends.
        const char* text = LocalizedText(language, key, section, fallback, MODULE_USAGE_MESSAGE_BOX);
        va_list pairs;
        va_start(pairs, section);
        replaced.ReplaceArgs(text, pairs);
        // ReplaceArgs has consumed the list by now, so nothing but va_end may be done with it.
        va_end(pairs);
        // A text that came out empty is held as null, so the box is given "" in its place.
        result = KIV(kivMessageBox)(replaced.text != nullptr ? replaced.text : "", caption, flags);
    }
    return result;
}

int32_t Z91_LocalizedMessageBox(const Z91_MessageKey& message, const char* caption, int32_t flags) {
    Z91_HelperLanguage language;
    // The object outlives the whole return expression, which keeps the lent text valid until the
    // box is closed.
    return KIV(kivMessageBox)(LocalizedText(language, message.key, nullptr, message.fallback, MODULE_USAGE_MESSAGE_BOX),
                              caption, flags);
}

int32_t Z91_LocalizedBlockMessage(const Z91_MessageKey& message, const char* caption, int32_t flags) {
    Z91_HelperLanguage language;
    return KIV(kivBlockMessageBox)(
        0, LocalizedText(language, message.key, nullptr, message.fallback, MODULE_USAGE_MESSAGE_BOX), caption, flags);
}

void Z91_LocalizedHint(const Z91_MessageKey& message) {
    Z91_HelperLanguage language;
    KIV(kivSetHintText)(LocalizedText(language, message.key, nullptr, message.fallback, MODULE_USAGE_HINT));
}
