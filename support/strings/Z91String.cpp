/*
 * Keeps one text allocated by the host, with null standing for empty, and frees it when it is
 * replaced or the object ends. Most changes build a new text first and then hand it to TakeOver;
 * appending lets the host extend the text through its pointer. Replacements run as a chain in
 * which each pair works on the result of the one before.
 */
#include "support/strings/Z91String.h"

#include <cstdarg>
#include <cstring>

#include "framework/ServiceTable.h"

namespace {

char EmptyText[1];

bool IsBlankChar(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Applies one pair to current; the result replaces current, which is released unless it is the
// caller's source. A null answer from the host ends the chain with null.
char* ApplyPair(char* current, const char* source, const char* search, const char* replacement) {
    const char* const searchList[1] = {search};
    const char* const replacementList[1] = {replacement};
    char* result = KIV(kivStringReplace)(current, searchList, replacementList, 1, 0);
    // Intermediate results belong to the chain and are released once used; the source is the
    // caller's and must survive.
    if (current != source) KIV(kivFree)(current);
    return result;
}

}  // namespace

Z91_String::Z91_String(const Z91_String& other) : text(KIV(kivDynStrCopy)(other.text != nullptr ? other.text : "")) {}

Z91_String::~Z91_String() {
    KIV(kivFree)(text);
    text = nullptr;
}

char* Z91_String::SharedEmptyText() {
    // The buffer is shared and handed out as writable, so the terminator is put back each time in
    // case a caller has overwritten it.
    EmptyText[0] = '\0';
    return EmptyText;
}

char* Z91_String::Text() const {
    return text != nullptr ? text : SharedEmptyText();
}

// Takes ownership, so newText must be a host allocation that nobody else frees, and not the text
// already held, which is released first.
void Z91_String::TakeOver(char* newText) {
    KIV(kivFree)(text);
    text = newText;
}

void Z91_String::Assign(const char* s) {
    AssignN(s, INT32_MAX);
}

void Z91_String::AssignN(const char* s, int32_t maxLength) {
    int32_t length = 0;
    // The limit is tested before the character, so a source of maxLength characters needs no
    // terminator. "abcdef" with a limit of 3 gives "abc" in four bytes.
    if (s != nullptr) {
        while (length < maxLength && s[length] != '\0') ++length;
    }
    if (length == 0) {
        TakeOver(nullptr);
        return;
    }
    // Copy before releasing: s may point into the old text.
    auto* copy = static_cast<char*>(KIV(kivAllocate)(length + 1));
    if (copy != nullptr) {
        std::memcpy(copy, s, static_cast<std::size_t>(length));
        copy[length] = '\0';
    }
    // If the allocation failed, copy is null and the string becomes empty; the old text is not
    // kept.
    TakeOver(copy);
}

int32_t Z91_String::IsBlank() const {
    if (text == nullptr) return 1;
    for (const char* p = text; *p != '\0'; ++p) {
        if (!IsBlankChar(*p)) return 0;
    }
    return 1;
}

void Z91_String::AssignInt(int32_t value) {
    TakeOver(KIV(kivItoA)(value, 10, 0));
}

void Z91_String::AssignDouble(double value, int32_t format) {
    TakeOver(KIV(kivDtoA)(value, format, 0));
}

// The tail is freed here, so the caller must not use it afterwards.
void Z91_String::AppendOwned(char* tail) {
    KIV(kivAddToDynStr)(&text, tail, 1);
    KIV(kivFree)(tail);
}

void Z91_String::AppendInt(int32_t value) {
    AppendOwned(KIV(kivItoA)(value, 10, 0));
}

void Z91_String::AppendDouble(double value, int32_t format) {
    AppendOwned(KIV(kivDtoA)(value, format, 0));
}

// Only the pointers change places, so nothing is allocated and texts lent earlier stay valid under
// the other object.
void Z91_String::Swap(Z91_String& other) {
    char* mine = text;
    text = other.text;
    other.text = mine;
}

void Z91_String::ReplaceList(const char* source, const char* const* pairs) {
    if (pairs == nullptr || pairs[0] == nullptr) {
        Assign(source);
        return;
    }
    char* current = const_cast<char*>(source);
    // Pairs are applied in order and see earlier results: "a" with the pairs a to b and b to c
    // ends as "c". A null search text ends the list.
    for (const char* const* pair = pairs; *pair != nullptr; pair += 2) {
        current = ApplyPair(current, source, pair[0], pair[1]);
        if (current == nullptr) break;
    }
    // The old text is released only now, so source may be this string's own text.
    TakeOver(current);
}

void Z91_String::Replace(const char* source, ...) {
    va_list args;
    va_start(args, source);
    ReplaceArgs(source, args);
    va_end(args);
}

void Z91_String::ReplaceArgs(const char* source, va_list pairs) {
    const char* search = va_arg(pairs, const char*);
    if (search == nullptr) {
        Assign(source);
        return;
    }
    char* current = const_cast<char*>(source);
    for (; search != nullptr; search = va_arg(pairs, const char*)) {
        // The replacement must be fetched right after its search text, as the list can only be
        // read forward.
        const char* replacement = va_arg(pairs, const char*);
        current = ApplyPair(current, source, search, replacement);
        if (current == nullptr) break;
    }
    TakeOver(current);
}
