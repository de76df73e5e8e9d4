#include "host/SavedText.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "host/Host.h"

namespace host {

namespace {

bool NeedsQuotes(std::string_view word) {
    if (word.empty()) return true;
    for (const char c : word) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= ' ' || byte == 0x7F || c == '"' || c == '\\') return true;
    }
    return false;
}

bool IsSeparator(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Keeps the word at most one byte beyond `most`: enough to tell that it is too long, without
// holding all of it.
void Put(std::string& word, char c, std::size_t most) {
    if (word.size() <= most) word.push_back(c);
}

// Decodes a quoted word from just after its opening quote; returns the position after the
// closing quote (or the end of the text).
const char* ReadQuoted(const char* p, std::string& word, std::size_t most) {
    while (*p != '\0' && *p != '"') {
        if (*p != '\\') {
            Put(word, *p++, most);
            continue;
        }
        ++p;
        switch (*p) {
            case 'n':
                Put(word, '\n', most);
                break;
            case 'r':
                Put(word, '\r', most);
                break;
            case 't':
                Put(word, '\t', most);
                break;
            case 'x': {
                const int high = HexDigit(p[1]);
                const int low = high < 0 ? -1 : HexDigit(p[2]);
                if (low < 0) {
                    Put(word, 'x', most);  // not an escape after all: keep what is there
                    break;
                }
                Put(word, static_cast<char>(high * 16 + low), most);
                p += 2;
                break;
            }
            case '\0':
                return p;
            default:
                Put(word, *p, most);
                break;  // \" and \\ and anything else as itself
        }
        ++p;
    }
    return *p == '"' ? p + 1 : p;
}

std::optional<std::string>& Collected() {
    static std::optional<std::string> text;
    return text;
}

// The text a load event lends the block, and the separator a lent word overwrote.
struct LentText {
    char* begin = nullptr;
    char* end = nullptr;  // at the text's terminating zero
    char* ended = nullptr;
    char separator = '\0';

    void PutBack() {
        if (ended != nullptr) *ended = separator;
        ended = nullptr;
    }
};

LentText& Lent() {
    static LentText lent;
    return lent;
}

// Where the character at p, which ended a word, leaves the reader: endChar and next as the word
// reader reports them.
void AfterWord(const char* p, SavedWord& result) {
    // The character after the word ends it; a CR LF line end counts as one line feed.
    if (*p == '\r' && p[1] == '\n') ++p;
    if (*p == '\r') {
        result.endChar = '\n';
        result.next = p + 1;
    } else if (*p != '\0' && IsSeparator(*p)) {
        result.endChar = static_cast<unsigned char>(*p);
        result.next = p + 1;
    } else {
        result.endChar = static_cast<unsigned char>(*p);  // 0 at the end, or what follows a closing quote
        result.next = p;
    }
}

}  // namespace

void AppendSavedWord(std::string& text, std::string_view word) {
    if (!NeedsQuotes(word)) {
        text.append(word);
        return;
    }
    text.push_back('"');
    for (const char c : word) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                text.append("\\\"");
                break;
            case '\\':
                text.append("\\\\");
                break;
            case '\n':
                text.append("\\n");
                break;
            case '\r':
                text.append("\\r");
                break;
            case '\t':
                text.append("\\t");
                break;
            default:
                if (byte < ' ' || byte == 0x7F) {
                    char escape[5];
                    std::snprintf(escape, sizeof escape, "\\x%02x", byte);
                    text.append(escape);
                } else {
                    text.push_back(c);
                }
        }
    }
    text.push_back('"');
}

SavedWord ReadSavedWord(const char* position) {
    SavedWord result{{}, position, 0};
    if (position == nullptr) return result;
    const char* p = position;
    while (IsSeparator(*p)) ++p;
    if (*p == '"') {
        p = ReadQuoted(p + 1, result.word, MaxSavedWordBytes);
    } else {
        const char* start = p;
        while (*p != '\0' && !IsSeparator(*p)) ++p;
        result.word.assign(start, std::min<std::size_t>(static_cast<std::size_t>(p - start), MaxSavedWordBytes + 1));
    }
    if (result.word.size() > MaxSavedWordBytes) {
        result.word = std::string();
        result.withheld = true;
    }
    AfterWord(p, result);
    return result;
}

const char* LendSavedWord(const char* position, const char** next, int32_t* endChar, bool* withheld) {
    static std::string word;  // a word that is not lent in place
    LentText& lent = Lent();
    lent.PutBack();
    *withheld = false;
    const char* p = position;
    if (p != nullptr && lent.begin != nullptr && p >= lent.begin && p <= lent.end) {
        while (IsSeparator(*p)) ++p;
        const char* start = p;
        while (*p != '\0' && !IsSeparator(*p)) ++p;
        // An unquoted word (a quote inside it is its own, as the reader takes it) that is not too
        // long is lent as it lies.
        if (*start != '"' && static_cast<std::size_t>(p - start) <= MaxSavedWordBytes) {
            SavedWord after{{}, position, 0};
            AfterWord(p, after);
            if (*p != '\0') {
                lent.ended = lent.begin + (p - lent.begin);
                lent.separator = *p;
                *lent.ended = '\0';
            }
            if (next != nullptr) *next = after.next;
            if (endChar != nullptr) *endChar = after.endChar;
            std::string().swap(word);
            return start;
        }
    }
    SavedWord read = ReadSavedWord(position);
    word = std::move(read.word);
    *withheld = read.withheld;
    if (next != nullptr) *next = read.next;
    if (endChar != nullptr) *endChar = read.endChar;
    return word.c_str();
}

TextLoan::TextLoan(std::string& text) {
    LentText& lent = Lent();
    outerBegin_ = lent.begin;
    outerEnd_ = lent.end;
    outerEnded_ = lent.ended;
    outerSeparator_ = lent.separator;
    lent = LentText{text.data(), text.data() + text.size()};
}

TextLoan::~TextLoan() {
    LentText& lent = Lent();
    lent.PutBack();
    lent = LentText{outerBegin_, outerEnd_, outerEnded_, outerSeparator_};
}

void BeginSavedText() {
    Collected().emplace();
}

std::string EndSavedText() {
    std::string text = Collected().value_or(std::string());
    Collected().reset();
    return text;
}

std::string* CurrentSavedText() {
    return Collected().has_value() ? &*Collected() : nullptr;
}

std::string SaveBlockText(HostBlock& block) {
    const SystemIntScope state{{SYSTEM_INT_STATE, SYSTEM_STATE_SAVING},
                               {SYSTEM_INT_STORE_KIND, STORE_KIND_WITH_MODEL_COPY}};
    BeginSavedText();
    Host::Instance().SendEvent(block, BLOCK_EVENT_SAVE_TEXT);
    return EndSavedText();
}

void LoadBlockText(HostBlock& block, const std::string& text, int32_t state) {
    std::string copy = text;  // the plug-in may not write into it, but it gets its own bytes
    LoadBlockTextInPlace(block, copy, state);
}

void LoadBlockTextInPlace(HostBlock& block, std::string& text, int32_t state) {
    const SystemIntScope scope{{SYSTEM_INT_STATE, state}, {SYSTEM_INT_STORE_KIND, STORE_KIND_WITH_MODEL_COPY}};
    const TextLoan loan(text);
    Host::Instance().SendEvent(block, BLOCK_EVENT_LOAD_TEXT, text.data());
}

}  // namespace host
