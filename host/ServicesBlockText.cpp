// The writers and the word reader of a block's saved text.
#include <string>

#include "abi/HostMeanings.h"
#include "abi/HostServices.h"
#include "host/CallLog.h"
#include "host/Host.h"
#include "host/SavedText.h"

namespace {

// A blank between words of one line; nothing before the first word of a line.
void Separate(std::string& text) {
    if (!text.empty() && text.back() != '\n') text.push_back(' ');
}

}  // namespace

extern "C" int32_t kivWriteBlockDataText(const char* word, int32_t flag) {
    host::RecordCall("kivWriteBlockDataText", word, flag);
    std::string* text = host::CurrentSavedText();
    if (text == nullptr) return 0;
    if (word == nullptr) {
        text->push_back('\n');
        return 1;
    }
    if (flag == 0) {
        if (!text->empty() && text->back() != '\n') text->push_back('\n');
    } else {
        Separate(*text);
    }
    host::AppendSavedWord(*text, word);
    return 1;
}

extern "C" int32_t kivWriteWordValueText(const char* name, int32_t value) {
    host::RecordCall("kivWriteWordValueText", name, value);
    std::string* text = host::CurrentSavedText();
    if (text == nullptr || name == nullptr) return 0;
    Separate(*text);
    host::AppendSavedWord(*text, name);
    text->push_back(' ');
    text->append(std::to_string(value));
    return 1;
}

extern "C" int32_t kivWriteWordStringText(const char* name, const char* value) {
    // The value may be megabytes: the log keeps its length only.
    host::RecordCall("kivWriteWordStringText", name,
                     static_cast<int32_t>(value != nullptr ? std::string(value).size() : -1));
    std::string* text = host::CurrentSavedText();
    if (text == nullptr || name == nullptr) return 0;
    Separate(*text);
    host::AppendSavedWord(*text, name);
    text->push_back(' ');
    host::AppendSavedWord(*text, value != nullptr ? value : "");
    return 1;
}

extern "C" const char* kivGetTextWord(const char* position, const char** next, int32_t* endChar, int32_t flag) {
    host::RecordCall("kivGetTextWord", flag);
    bool withheld = false;
    const char* word = host::LendSavedWord(position, next, endChar, &withheld);
    // Not handed over: a block would write it into its model file, which takes no more. The block
    // finds an empty word, and the user is told.
    if (withheld)
        host::Host::Instance().ShowMessageBox(
            0,
            ("a word of the block's saved text is larger than " + std::to_string(host::MaxSavedWordBytes >> 20) +
             " MiB; it was not read, and a model file copied in it stays as it was")
                .c_str(),
            nullptr, MESSAGE_BOX_ERROR);
    return word;
}
